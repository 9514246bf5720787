#include "world/sender.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "base/version.h"
#include "world/outbox.h"
#include "world/tokens.h"

// Shared by the sender and its thread, which may outlive it when a request
// hangs past the quit's wait.
struct WorldSender::State {
  std::string server;
  std::string data_folder;
  HttpTransport transport;
  std::mutex mutex;
  std::condition_variable changed;
  bool wanted = false;
  std::atomic<bool> stopping{false};
  bool ended = false;
  std::thread thread;
};

namespace {

void send_when_told(const std::shared_ptr<WorldSender::State> &state) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      state->changed.wait(lock, [&] { return state->wanted || state->stopping; });
      if (state->stopping) break;
      state->wanted = false;
    }
    KeptName kept;
    std::string error;
    if (!kept_name(state->server, kept, error)) {
      if (!error.empty()) std::fprintf(stderr, "%s: %s\n", PROGRAM_NAME, error.c_str());
      continue;
    }
    WorldClient client(state->server, state->transport);
    const OutboxSending sending =
        send_outbox(client, kept.token, state->data_folder, &state->stopping);
    for (const std::string &line : sending.lines)
      std::fprintf(stderr, "%s: %s\n", PROGRAM_NAME, line.c_str());
  }
  std::lock_guard<std::mutex> lock(state->mutex);
  state->ended = true;
  state->changed.notify_all();
}

}  // namespace

WorldSender::WorldSender(const std::string &server, const std::string &data_folder,
                         HttpTransport transport)
    : state_(std::make_shared<State>()) {
  state_->server = WorldClient(server).server();
  state_->data_folder = data_folder;
  state_->transport = transport;
  state_->thread = std::thread(send_when_told, state_);
}

WorldSender::~WorldSender() { stop(QUIT_WAIT_MS); }

void WorldSender::send_soon() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->wanted = true;
  state_->changed.notify_all();
}

bool WorldSender::stop(int wait_ms) {
  if (!state_->thread.joinable()) return true;
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->stopping = true;
  state_->changed.notify_all();
  const bool ended = state_->changed.wait_for(lock, std::chrono::milliseconds(wait_ms),
                                              [&] { return state_->ended; });
  lock.unlock();
  if (ended)
    state_->thread.join();
  else
    state_->thread.detach();
  return ended;
}
