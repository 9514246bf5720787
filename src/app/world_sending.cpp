#include "app/world_sending.h"

#include <cstdio>
#include <memory>

#include "base/version.h"
#include "storage/settings.h"
#include "world/outbox.h"
#include "world/sender.h"

namespace {

std::unique_ptr<WorldSender> sender;
std::string outbox_data;

}  // namespace

void start_world_sending(const std::string &data_folder) {
  if (settings.server.empty() || data_folder.empty() || sender) return;
  outbox_data = data_folder;
  sender = std::make_unique<WorldSender>(settings.server, data_folder);
  sender->send_soon();
}

void send_to_world(const std::vector<std::uint8_t> &replay) {
  if (!sender) return;
  std::string error;
  if (!put_in_outbox(outbox_data, std::string(replay.begin(), replay.end()), error)) {
    std::fprintf(stderr, "%s: the game cannot be sent to the world table: %s\n", PROGRAM_NAME,
                 error.c_str());
    return;
  }
  sender->send_soon();
}

void stop_world_sending() {
  if (!sender) return;
  sender->stop(QUIT_WAIT_MS);
  sender.reset();
}
