#pragma once
// The outbox sent beside the game: a thread of its own, which waits to be
// told there is something to send and then sends the outbox (world/outbox.h)
// with the name kept for the server (world/tokens.h). The game's thread
// only puts a game in the outbox and says so: no frame waits on the
// network. Without a name kept, the games wait in the outbox. Once the
// server has a game, the thread asks for its verdict, sooner at first and
// then less often, until it is heard or the game quits: a verdict not heard
// in this run is asked for at the next start.
#include <memory>
#include <string>

#include "world/world_client.h"

// How long quitting waits for a request in flight.
constexpr int QUIT_WAIT_MS = 1000;
// How long after a game is sent its verdict is first asked for, and how
// long the wait grows to, doubled each time: a verifier takes moments, but
// a long queue takes minutes.
constexpr int FIRST_VERDICT_WAIT_MS = 500;
constexpr int LONGEST_VERDICT_WAIT_MS = 60000;

class WorldSender {
public:
  // `server` as the setting holds it; `data_folder` holds the outbox.
  WorldSender(const std::string &server, const std::string &data_folder,
              HttpTransport transport = http_exchange);
  // stop(QUIT_WAIT_MS), unless stopped already.
  ~WorldSender();
  WorldSender(const WorldSender &) = delete;
  WorldSender &operator=(const WorldSender &) = delete;

  // The outbox is to be sent: at once when the thread is idle, else once
  // it has done what it is doing.
  void send_soon();
  // Ends the thread: no new game is begun, and a request in flight is
  // waited for up to `wait_ms`, after which the thread is left to end with
  // the process. True when it ended within the wait.
  bool stop(int wait_ms);
  // How many games the thread has set aside as refused for good so far:
  // when it grows, there is a refusal for the player to be shown
  // (world/outbox.h's unseen_refusals).
  int refusals() const;

  struct State;

private:
  std::shared_ptr<State> state_;
};
