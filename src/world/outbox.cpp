#include "world/outbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/platform.h"
#include "storage/replay.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *GAME_EXTENSION = ".gvr";
constexpr const char *PART_EXTENSION = ".part";
constexpr std::size_t STAMP_LENGTH = 15;  // YYYYMMDD-HHMMSS
constexpr int MOST_IN_A_SECOND = 999;

// "20270103-072313-001.gvr"
bool is_outbox_name(const std::string &name) {
  if (name.size() != STAMP_LENGTH + 4 + 4 || name.compare(STAMP_LENGTH + 4, 4, GAME_EXTENSION))
    return false;
  for (std::size_t i = 0; i < STAMP_LENGTH + 4; ++i) {
    const bool dash = i == 8 || i == STAMP_LENGTH;
    if (dash ? name[i] != '-' : (name[i] < '0' || name[i] > '9')) return false;
  }
  return true;
}

// The games in `folder` that have a file ending in `extension` (the game
// itself, or a note beside it), oldest first, each by its game's name.
std::vector<std::string> names_with(const std::string &folder, const char *extension) {
  std::vector<std::string> names;
  std::error_code error;
  const std::size_t length = std::strlen(extension);
  for (const auto &entry : fs::directory_iterator(fs::u8path(folder), error)) {
    const std::string name = entry.path().filename().u8string();
    if (name.size() <= length || name.compare(name.size() - length, length, extension)) continue;
    const std::string game = name.substr(0, name.size() - length) + GAME_EXTENSION;
    if (is_outbox_name(game) && entry.is_regular_file(error)) names.push_back(game);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool read_game(const std::string &path, std::string &bytes, std::string &error) {
  switch (read_regular_file(path, MAX_REPLAY_BYTES, bytes, error)) {
    case FileRead::read: return true;
    case FileRead::too_long: error = "it is larger than any replay"; return false;
    case FileRead::failed: return false;
  }
  return false;
}

constexpr const char *ID_EXTENSION = ".id";
constexpr const char *REASON_EXTENSION = ".txt";
constexpr const char *UNSEEN_EXTENSION = ".unseen";

std::string stem(const std::string &game) { return game.substr(0, game.size() - 4); }

// Moves a game the server will never take out of the way, from `from`
// (the outbox or sent/), with its reason, and marks it for the player to see.
void set_aside(const std::string &data_folder, const std::string &from, const std::string &game,
               const std::string &why) {
  const std::string refused = refused_folder(data_folder);
  std::string error;
  make_folders(refused);
  const std::string to = refused + PATH_SEPARATOR + game;
  write_new_file(refused + PATH_SEPARATOR + stem(game) + REASON_EXTENSION, why + NATIVE_LINE_END,
                 "", error);
  if (!move_over(from + PATH_SEPARATOR + game, to, error))
    remove_file(from + PATH_SEPARATOR + game);
  // Marked last: an unseen refusal always has its reason beside it.
  write_new_file(refused + PATH_SEPARATOR + stem(game) + UNSEEN_EXTENSION, "", "", error);
}

// Keeps a game the server has until its verdict is heard: its id first,
// so that a game in sent/ always has one.
void keep_for_verdict(const std::string &data_folder, const std::string &game, std::int64_t id,
                      const std::string &server) {
  const std::string sent = sent_folder(data_folder);
  const std::string from = outbox_folder(data_folder) + PATH_SEPARATOR + game;
  const std::string id_path = sent + PATH_SEPARATOR + stem(game) + ID_EXTENSION;
  std::string error;
  // An id already there was left by a run that ended before it moved the
  // game: this game's, from when it was sent before.
  remove_file(id_path);
  if (make_folders(sent) &&
      write_new_file(id_path, std::to_string(id) + "\n" + server + "\n", "", error) ==
          NewFile::written &&
      move_over(from, sent + PATH_SEPARATOR + game, error))
    return;
  // The server has it all the same: only its verdict goes unheard.
  remove_file(id_path);
  remove_file(from);
}

// A sent game's id and the server it was sent to, from its id file.
bool read_sent(const std::string &path, std::int64_t &id, std::string &server) {
  std::string bytes;
  std::string error;
  return read_regular_file(path, MAX_OUTBOX_NOTE_BYTES, bytes, error) == FileRead::read &&
         read_sent_note(bytes, id, server);
}

// A refusal's reason, from its file, fit for the screen.
std::string read_reason(const std::string &path) {
  std::string bytes;
  std::string error;
  if (read_regular_file(path, MAX_OUTBOX_NOTE_BYTES, bytes, error) != FileRead::read) bytes.clear();
  return reason_line(bytes);
}

// "20270103-072313-001.gvr": "2027-01-03 07:23 UTC".
std::string stamp_date(const std::string &game) {
  return game.substr(0, 4) + "-" + game.substr(4, 2) + "-" + game.substr(6, 2) + " " +
         game.substr(9, 2) + ":" + game.substr(11, 2) + " UTC";
}

}  // namespace

std::string outbox_folder(const std::string &data_folder) {
  return data_folder + PATH_SEPARATOR + "outbox";
}

std::string refused_folder(const std::string &data_folder) {
  return outbox_folder(data_folder) + PATH_SEPARATOR + "refused";
}

bool read_sent_note(const std::string &bytes, std::int64_t &id, std::string &server) {
  const std::size_t end = bytes.find('\n');
  const std::size_t server_end = end == std::string::npos ? end : bytes.find('\n', end + 1);
  // 18 digits at most: no id overflows 64 bits.
  if (end == 0 || end > 18 || server_end == std::string::npos) return false;
  id = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return false;
    id = id * 10 + (bytes[i] - '0');
  }
  server = bytes.substr(end + 1, server_end - end - 1);
  return id > 0 && !server.empty();
}

std::string reason_line(const std::string &bytes) {
  std::string line;
  for (const char c : bytes) {
    if (c == '\r' || c == '\n' || line.size() == MAX_REASON_BYTES) break;
    line += c >= ' ' && c <= '~' ? c : '?';
  }
  return line.empty() ? "no reason kept" : line;
}

std::string sent_folder(const std::string &data_folder) {
  return outbox_folder(data_folder) + PATH_SEPARATOR + "sent";
}

std::vector<std::string> outbox_games(const std::string &data_folder) {
  const std::string folder = outbox_folder(data_folder);
  std::vector<std::string> paths;
  for (const std::string &name : names_with(folder, GAME_EXTENSION))
    paths.push_back(folder + PATH_SEPARATOR + name);
  return paths;
}

bool put_in_outbox(const std::string &data_folder, const std::string &bytes, std::string &error) {
  const std::string folder = outbox_folder(data_folder);
  if (!make_folders(folder)) {
    error = folder + ": cannot make the folder";
    return false;
  }
  for (const std::string &path : outbox_games(data_folder)) {
    std::string waiting;
    std::string why;
    if (read_game(path, waiting, why) && waiting == bytes) return true;
  }
  char stamp[STAMP_LENGTH + 1] = "00000000-000000";
  const std::time_t now = std::time(nullptr);
  if (const std::tm *utc = std::gmtime(&now))
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", utc);
  // After every game of the same second, so that the order holds.
  int number = 1;
  for (const std::string &name : names_with(folder, GAME_EXTENSION))
    if (name.compare(0, STAMP_LENGTH, stamp) == 0)
      number = std::max(number, std::atoi(name.c_str() + STAMP_LENGTH + 1) + 1);
  // Written whole under a name of its own first: a game half written is
  // never sent (and refused for good), whoever lists the folder meanwhile.
  for (; number <= MOST_IN_A_SECOND; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "%s-%03d%s", stamp, number, GAME_EXTENSION);
    const std::string path = folder + PATH_SEPARATOR + name;
    const std::string part = path + PART_EXTENSION;
    if (file_kind_of(path) != FileKind::missing) continue;
    // Nor the name of a game sent or refused: each keeps its own.
    if (file_kind_of(sent_folder(data_folder) + PATH_SEPARATOR + name) != FileKind::missing ||
        file_kind_of(refused_folder(data_folder) + PATH_SEPARATOR + name) != FileKind::missing)
      continue;
    switch (write_new_file(part, bytes, "", error)) {
      case NewFile::written: break;
      case NewFile::exists: continue;
      case NewFile::cannot_make:
      case NewFile::cannot_write: error = path + ": " + error; return false;
    }
    // Another copy of the game took the name meanwhile: the next one.
    if (file_kind_of(path) != FileKind::missing) {
      remove_file(part);
      continue;
    }
    if (move_over(part, path, error)) return true;
    remove_file(part);
    error = path + ": " + error;
    return false;
  }
  error = folder + ": too many games in one second";
  return false;
}

OutboxSending send_outbox(WorldClient &client, const std::string &token,
                          const std::string &data_folder, const std::atomic<bool> *stop) {
  OutboxSending sending;
  const std::vector<std::string> games = outbox_games(data_folder);
  for (std::size_t i = 0; i < games.size(); ++i) {
    if (stop && *stop) {
      sending.left = static_cast<int>(games.size() - i);
      break;
    }
    const std::string &path = games[i];
    const std::string name = path.substr(path.size() - (STAMP_LENGTH + 8));
    std::string bytes;
    std::string error;
    if (!read_game(path, bytes, error)) {
      set_aside(data_folder, outbox_folder(data_folder), name, "it cannot be read: " + error);
      sending.lines.push_back(path + " cannot be read: " + error);
      ++sending.refused;
      continue;
    }
    WorldSubmission submission;
    const WorldCall call = client.submit(token, bytes, submission);
    if (call.reply == Reply::done && submission.state == ReplayState::rejected) {
      // Sent before, by the player or by anyone, and proven false already.
      set_aside(data_folder, outbox_folder(data_folder), name, submission.reason);
      sending.lines.push_back("the server rejected " + name + ": " + submission.reason);
      ++sending.refused;
    } else if (call.reply == Reply::done) {
      if (submission.state == ReplayState::queued)
        keep_for_verdict(data_folder, name, submission.id, client.server());
      else
        remove_file(path);
      ++sending.sent;
    } else if (refused_for_good(call)) {
      set_aside(data_folder, outbox_folder(data_folder), name, call.why);
      sending.lines.push_back("the server refused " + name + ": " + call.why);
      ++sending.refused;
    } else {
      sending.left = static_cast<int>(games.size() - i);
      sending.lines.push_back(std::to_string(sending.left) + " game" +
                              (sending.left == 1 ? "" : "s") +
                              " left in the outbox for later: " + call.why);
      break;
    }
  }
  return sending;
}

VerdictsHeard hear_verdicts(WorldClient &client, const std::string &data_folder,
                            const std::atomic<bool> *stop) {
  VerdictsHeard heard;
  const std::string sent = sent_folder(data_folder);
  const std::vector<std::string> games = names_with(sent, ID_EXTENSION);
  for (std::size_t i = 0; i < games.size(); ++i) {
    const std::string &game = games[i];
    const std::string id_path = sent + PATH_SEPARATOR + stem(game) + ID_EXTENSION;
    std::int64_t id = 0;
    std::string server;
    if (!read_sent(id_path, id, server)) {
      heard.lines.push_back(id_path + ": not the id of a game sent; its verdict goes unheard");
      remove_file(sent + PATH_SEPARATOR + game);
      remove_file(id_path);
      continue;
    }
    if (server != client.server()) continue;
    if (stop && *stop) {
      heard.waiting += static_cast<int>(games.size() - i);
      break;
    }
    WorldSubmission submission;
    const WorldCall call = client.submission(id, submission);
    if (call.reply == Reply::done && submission.state == ReplayState::queued) {
      ++heard.waiting;
      continue;
    }
    if (call.reply == Reply::unavailable) {
      heard.waiting += static_cast<int>(games.size() - i);
      break;
    }
    if (call.reply == Reply::done && submission.state == ReplayState::rejected) {
      set_aside(data_folder, sent, game, submission.reason);
      heard.lines.push_back("the server rejected " + game + ": " + submission.reason);
      ++heard.rejected;
    } else {
      if (call.reply == Reply::done)
        ++heard.verified;
      else
        heard.lines.push_back("the server no longer knows " + game + " (" + call.why +
                              "); its verdict goes unheard");
      remove_file(sent + PATH_SEPARATOR + game);
    }
    remove_file(id_path);
  }
  return heard;
}

std::vector<Refusal> unseen_refusals(const std::string &data_folder) {
  const std::string refused = refused_folder(data_folder);
  std::vector<Refusal> refusals;
  for (const std::string &game : names_with(refused, UNSEEN_EXTENSION))
    refusals.push_back({game, stamp_date(game),
                        read_reason(refused + PATH_SEPARATOR + stem(game) + REASON_EXTENSION)});
  return refusals;
}

void mark_seen(const std::string &data_folder, const Refusal &refusal) {
  if (!is_outbox_name(refusal.game)) return;
  remove_file(refused_folder(data_folder) + PATH_SEPARATOR + stem(refusal.game) + UNSEEN_EXTENSION);
}
