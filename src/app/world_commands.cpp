#include "app/world_commands.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/best_games.h"
#include "app/startup.h"
#include "base/version.h"
#include "storage/replay_files.h"
#include "storage/settings.h"
#include "world/outbox.h"
#include "world/tokens.h"
#include "world/world_api.h"
#include "world/world_client.h"

namespace {

// How long --submit waits for a verdict, and how often it asks meanwhile.
constexpr auto VERDICT_WAIT = std::chrono::minutes(5);
constexpr auto FIRST_ASK = std::chrono::milliseconds(100);
constexpr auto MOST_BETWEEN_ASKS = std::chrono::seconds(2);

void say(const std::string &line) { std::fprintf(stderr, "%s: %s\n", PROGRAM_NAME, line.c_str()); }

bool server_is_set() {
  if (!settings.server.empty()) return true;
  say(std::string("no world table is set: give --server URL, or ") + SERVER_KEY +
      " = URL in the [Gyrovel] section of the configuration file");
  return false;
}

// The games that waited, sent before anything else, and the verdicts of
// those sent before heard; false when the server could not take them now,
// and then any other game waits behind them.
bool send_waiting(WorldClient &client, const KeptName &kept, const std::string &data) {
  if (data.empty()) return true;
  for (const std::string &line : hear_verdicts(client, data).lines) say(line);
  if (outbox_games(data).empty()) return true;
  const OutboxSending sending = send_outbox(client, kept.token, data);
  if (sending.sent > 0)
    say(std::to_string(sending.sent) + " game" + (sending.sent == 1 ? "" : "s") +
        " from the outbox sent");
  for (const std::string &line : sending.lines) say(line);
  return sending.left == 0;
}

int keep_for_later(const std::string &data, const std::string &bytes, const std::string &why) {
  std::string error;
  if (data.empty() || !put_in_outbox(data, bytes, error)) {
    say(why + "; the game could not be kept in the outbox: " +
        (data.empty() ? std::string("there is no folder for the player's files") : error));
    return 1;
  }
  say(why + "; the game waits in the outbox (" + outbox_folder(data) +
      ") to be sent at a later start");
  return 1;
}

// The name kept for this server, or `name` registered now and kept.
bool find_name(WorldClient &client, const char *name, KeptName &kept, bool &unavailable) {
  unavailable = false;
  std::string error;
  if (kept_name(client.server(), kept, error)) {
    if (name && kept.name != name)
      say("already registered with " + client.server() + " as " + kept.name + ": sending as " +
          kept.name);
    return true;
  }
  if (!error.empty()) {
    say(error);
    return false;
  }
  if (!name) {
    say("no name is registered with " + client.server() + " yet: give --name NAME");
    return false;
  }
  WorldPlayer player;
  const WorldCall call = client.register_name(name, player);
  if (call.reply != Reply::done) {
    unavailable = call.reply == Reply::unavailable;
    say("cannot register " + std::string(name) + ": " + call.why);
    return false;
  }
  kept = KeptName{player.name, player.token};
  if (!keep_name(client.server(), kept, error)) {
    // The token is said once: without it the name is of no more use.
    say("registered " + player.name + " but could not keep its token: " + error);
    return false;
  }
  say("registered as " + player.name + " with " + client.server() + "; the token is kept in " +
      tokens_path());
  return true;
}

int tell_verdict(const WorldSubmission &s) {
  if (s.state == ReplayState::verified) {
    std::printf("verified: score %d, level %d, %s (%lld frames), by %s\n", s.score, s.level,
                length_text(s.length_ms).c_str(), static_cast<long long>(s.frames),
                s.player.c_str());
    return 0;
  }
  std::printf("rejected: %s\n", s.reason.c_str());
  return 1;
}

// Asks after the game until the server has played it, or the wait is over.
int wait_for_verdict(WorldClient &client, WorldSubmission s) {
  const auto deadline = std::chrono::steady_clock::now() + VERDICT_WAIT;
  auto between = FIRST_ASK;
  std::string last_why;
  while (s.state == ReplayState::queued) {
    if (std::chrono::steady_clock::now() > deadline) {
      say("no verdict yet after " + std::to_string(VERDICT_WAIT.count()) +
          " minutes: the server still has the game, as replay " + std::to_string(s.id) +
          (last_why.empty() ? "" : " (" + last_why + ")"));
      return 1;
    }
    std::this_thread::sleep_for(between);
    between = std::min<std::chrono::milliseconds>(between * 2, MOST_BETWEEN_ASKS);
    WorldSubmission now;
    const WorldCall call = client.submission(s.id, now);
    if (call.reply == Reply::done)
      s = now;
    else
      last_why = call.why;
  }
  return tell_verdict(s);
}

}  // namespace

int submit_to_world(const char *path, const char *name) {
  if (!server_is_set()) return 1;
  std::vector<std::uint8_t> file;
  std::string error;
  if (!load_replay_file(path, file, error)) {
    say(std::string("cannot send ") + path + ": " + error);
    return 1;
  }
  if (file.size() > MAX_SUBMISSION_BYTES) {
    say(std::string("cannot send ") + path + ": it is larger than the world table takes (" +
        std::to_string(MAX_SUBMISSION_BYTES) + " bytes)");
    return 1;
  }
  const std::string bytes(file.begin(), file.end());
  const std::string data = player_files_folder();
  WorldClient client(settings.server);
  KeptName kept;
  bool unavailable = false;
  if (!find_name(client, name, kept, unavailable))
    return unavailable ? keep_for_later(data, bytes, "the name is not registered yet") : 1;
  if (!send_waiting(client, kept, data))
    return keep_for_later(data, bytes, "the server cannot take games now");
  WorldSubmission s;
  const WorldCall call = client.submit(kept.token, bytes, s);
  if (call.reply == Reply::done) {
    std::fprintf(stderr, "%s: sent as replay %lld to %s; waiting for its verdict\n", PROGRAM_NAME,
                 static_cast<long long>(s.id), client.server().c_str());
    return wait_for_verdict(client, s);
  }
  if (refused_for_good(call)) {
    std::printf("refused: %s\n", call.why.c_str());
    return 1;
  }
  return keep_for_later(
      data, bytes,
      call.reply == Reply::refused ? "the server refused it for now: " + call.why : call.why);
}

int print_world_table() {
  if (!server_is_set()) return 1;
  WorldClient client(settings.server);
  KeptName kept;
  std::string error;
  const bool named = kept_name(client.server(), kept, error);
  if (!error.empty()) say(error);
  if (named) send_waiting(client, kept, player_files_folder());
  WorldTable table;
  const WorldCall call = client.table(table);
  if (call.reply != Reply::done) {
    say("cannot fetch the world table: " + call.why);
    return 1;
  }
  if (table.rows.empty()) {
    std::printf("No games on the world table yet.\n");
    return 0;
  }
  for (const WorldRow &row : table.rows) {
    char date[16] = "-";
    char time[8] = "-";
    const std::time_t received = static_cast<std::time_t>(utc_seconds(row.date));
    if (const std::tm *local = std::localtime(&received)) {
      std::strftime(date, sizeof date, "%Y-%m-%d", local);
      std::strftime(time, sizeof time, "%H:%M", local);
    }
    const bool own = named && row.name == kept.name;
    std::printf("%2d %7d %5d %10s %5s %7s %s%s\n", row.rank, row.score, row.level, date, time,
                length_text(row.length_ms).c_str(), row.name.c_str(), own ? " (you)" : "");
  }
  return 0;
}
