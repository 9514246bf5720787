#pragma once
// The games waiting to be sent: the outbox, a folder beside the player's
// replays (outbox/), a replay file a game, named for when it was put there
// (YYYYMMDD-HHMMSS-NNN.gvr, in UTC), so that the oldest is sent first. A
// game leaves it once the server has it; one the server refuses for good
// goes to outbox/refused/, with a text file of the reason beside it, and is
// not sent again. A game the server could not take now (no network, the
// server down, a 5xx) stays, for a later start.
//
// A game the server has is proven later, by a verifier: until its verdict
// is heard it waits in outbox/sent/, beside a text file of its id on the
// server. Verified, it is gone; rejected, it goes to outbox/refused/ as a
// game refused at the door does. Each game refused for good is marked
// unseen there until the player has been shown it.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "world/world_client.h"

// The folder, in `data_folder` (storage/paths.h's player_data_folder).
std::string outbox_folder(const std::string &data_folder);
// The refused games' folder.
std::string refused_folder(const std::string &data_folder);

// The games the server has, whose verdicts are still to be heard.
std::string sent_folder(const std::string &data_folder);

// Puts a game's replay bytes in the outbox, unless the same bytes wait
// there already. False, with the reason, when it cannot be written.
bool put_in_outbox(const std::string &data_folder, const std::string &bytes, std::string &error);
// The waiting games' paths, oldest first.
std::vector<std::string> outbox_games(const std::string &data_folder);

// What sending the outbox did.
struct OutboxSending {
  int sent = 0;                    // the server has them (verified, or waiting in sent/)
  int refused = 0;                 // refused for good, moved to refused/
  int left = 0;                    // still waiting
  std::vector<std::string> lines;  // one for the player for each refused game, and why any wait
};
// Sends the waiting games with `token`, oldest first, until one cannot be
// sent now: it and those after it wait for the next time. With `stop`, no
// game is begun once it is set.
OutboxSending send_outbox(WorldClient &client, const std::string &token,
                          const std::string &data_folder, const std::atomic<bool> *stop = nullptr);

// What asking for the sent games' verdicts heard.
struct VerdictsHeard {
  int verified = 0;
  int rejected = 0;                // moved to refused/, marked unseen
  int waiting = 0;                 // not decided yet, or not asked now (of this server's)
  std::vector<std::string> lines;  // one for the player for each rejected or forgotten game
};
// Asks `client`'s server for the verdict of each game sent to it, oldest
// first, until one cannot be asked now. Games sent to another server wait
// for it to be set again. With `stop`, no request is begun once it is set.
VerdictsHeard hear_verdicts(WorldClient &client, const std::string &data_folder,
                            const std::atomic<bool> *stop = nullptr);

// A game refused for good that the player has not been shown yet.
struct Refusal {
  std::string game;    // its name in refused/: "YYYYMMDD-HHMMSS-NNN.gvr"
  std::string when;    // when it was put in the outbox: "YYYY-MM-DD HH:MM UTC"
  std::string reason;  // printable, at most MAX_REASON_BYTES
};
// The unseen refusals, oldest first.
std::vector<Refusal> unseen_refusals(const std::string &data_folder);
// The player has been shown it: never again.
void mark_seen(const std::string &data_folder, const Refusal &refusal);

// The small text files beside the games, read back: a sent game's id and
// the server's address ("7\nhttps://...\n"), and a refusal's reason. The
// player may have edited either; neither is read past this size.
constexpr std::size_t MAX_OUTBOX_NOTE_BYTES = 4096;
// False for bytes that are no id and address.
bool read_sent_note(const std::string &bytes, std::int64_t &id, std::string &server);
// The reason's first line, printable ASCII (others as '?'), at most
// MAX_REASON_BYTES; "no reason kept" for none.
std::string reason_line(const std::string &bytes);
