#include "app/world_sending.h"

#include <cstdio>
#include <memory>

#include "app/name_screen.h"
#include "base/version.h"
#include "storage/settings.h"
#include "world/sender.h"
#include "world/tokens.h"

namespace {

std::unique_ptr<WorldSender> sender;
std::string outbox_data;
HttpTransport transport = http_exchange;
// Escape on the name screen: no game of this run is sent, and the screen
// does not ask again until the next start.
bool declined = false;
// The sender's count of refusals when the unseen ones were last looked for;
// -1 to look at the start, for those set aside in an earlier run.
int refusals_looked_at = -1;

void say(const std::string &line) { std::fprintf(stderr, "%s: %s\n", PROGRAM_NAME, line.c_str()); }

// Whether a name is kept for the server, asked for on the name screen when
// none is: false when the player would not give one.
bool named_for_sending() {
  const std::string server = WorldClient(settings.server).server();
  KeptName kept;
  std::string error;
  if (kept_name(server, kept, error)) return true;
  // A file of names that cannot be read is no sign that none is kept: the
  // game waits in the outbox as the sender finds it.
  if (!error.empty()) {
    say(error);
    return true;
  }
  if (declined) return false;
  switch (ask_name(server, transport, kept)) {
    case NameAnswer::registered: say("registered as " + kept.name + " with " + server); return true;
    case NameAnswer::declined: declined = true; return false;
    // The window closed: the game waits in the outbox for a name.
    case NameAnswer::closed: return true;
  }
  return true;
}

}  // namespace

HttpTransport world_transport() { return transport; }
void set_world_transport(HttpTransport t) { transport = t ? t : http_exchange; }

void start_world_sending(const std::string &data_folder) {
  if (settings.server.empty() || data_folder.empty() || sender) return;
  outbox_data = data_folder;
  declined = false;
  refusals_looked_at = -1;
  sender = std::make_unique<WorldSender>(settings.server, data_folder, transport);
  sender->send_soon();
}

void send_to_world(const std::vector<std::uint8_t> &replay) {
  if (!sender || !named_for_sending()) return;
  std::string error;
  if (!put_in_outbox(outbox_data, std::string(replay.begin(), replay.end()), error)) {
    say("the game cannot be sent to the world table: " + error);
    return;
  }
  sender->send_soon();
}

bool refusals_due() {
  if (!sender) return false;
  if (refusals_looked_at == sender->refusals()) return false;
  // Counted before looking: one set aside meanwhile is looked for next time.
  refusals_looked_at = sender->refusals();
  return !unseen_refusals(outbox_data).empty();
}

std::vector<Refusal> refusals_to_show() {
  if (outbox_data.empty()) return {};
  return unseen_refusals(outbox_data);
}

void refusal_shown(const Refusal &refusal) {
  if (!outbox_data.empty()) mark_seen(outbox_data, refusal);
}

std::string refused_games_folder() {
  return outbox_data.empty() ? std::string() : refused_folder(outbox_data);
}

void stop_world_sending() {
  if (!sender) return;
  sender->stop(QUIT_WAIT_MS);
  sender.reset();
}
