#include "world/sender.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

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
  std::atomic<int> refusals{0};
  bool ended = false;
  std::thread thread;
};

namespace {

void say(const std::vector<std::string> &lines) {
  for (const std::string &line : lines)
    std::fprintf(stderr, "%s: %s\n", PROGRAM_NAME, line.c_str());
}

void send_when_told(const std::shared_ptr<WorldSender::State> &state) {
  // While verdicts are awaited, how long until they are asked for again;
  // 0 while none are.
  int verdict_wait_ms = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      const auto told = [&] { return state->wanted || state->stopping; };
      if (verdict_wait_ms == 0)
        state->changed.wait(lock, told);
      else
        state->changed.wait_for(lock, std::chrono::milliseconds(verdict_wait_ms), told);
      if (state->stopping) break;
      // A game sent anew is awaited from the start of the wait again.
      if (state->wanted) verdict_wait_ms = 0;
      state->wanted = false;
    }
    WorldClient client(state->server, state->transport);
    KeptName kept;
    std::string error;
    if (kept_name(state->server, kept, error)) {
      const OutboxSending sending =
          send_outbox(client, kept.token, state->data_folder, &state->stopping);
      say(sending.lines);
      state->refusals += sending.refused;
    } else if (!error.empty()) {
      std::fprintf(stderr, "%s: %s\n", PROGRAM_NAME, error.c_str());
    }
    // Verdicts are the server's to tell whoever asks: no name is needed.
    const VerdictsHeard heard = hear_verdicts(client, state->data_folder, &state->stopping);
    say(heard.lines);
    state->refusals += heard.rejected;
    if (heard.waiting == 0)
      verdict_wait_ms = 0;
    else
      verdict_wait_ms = verdict_wait_ms == 0
                            ? FIRST_VERDICT_WAIT_MS
                            : std::min(2 * verdict_wait_ms, LONGEST_VERDICT_WAIT_MS);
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

int WorldSender::refusals() const { return state_->refusals; }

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
