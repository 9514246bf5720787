#include "world/outbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

std::vector<std::string> outbox_names(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto &entry : fs::directory_iterator(fs::u8path(folder), error)) {
    const std::string name = entry.path().filename().u8string();
    if (is_outbox_name(name) && entry.is_regular_file(error)) names.push_back(name);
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

// Moves a game the server will never take out of the way, with its reason.
void set_aside(const std::string &data_folder, const std::string &name, const std::string &why) {
  const std::string refused = refused_folder(data_folder);
  std::string error;
  make_folders(refused);
  const std::string to = refused + PATH_SEPARATOR + name;
  write_new_file(to.substr(0, to.size() - 4) + ".txt", why + NATIVE_LINE_END, "", error);
  if (!move_over(outbox_folder(data_folder) + PATH_SEPARATOR + name, to, error))
    remove_file(outbox_folder(data_folder) + PATH_SEPARATOR + name);
}

}  // namespace

std::string outbox_folder(const std::string &data_folder) {
  return data_folder + PATH_SEPARATOR + "outbox";
}

std::string refused_folder(const std::string &data_folder) {
  return outbox_folder(data_folder) + PATH_SEPARATOR + "refused";
}

std::vector<std::string> outbox_games(const std::string &data_folder) {
  const std::string folder = outbox_folder(data_folder);
  std::vector<std::string> paths;
  for (const std::string &name : outbox_names(folder))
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
  for (const std::string &name : outbox_names(folder))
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
      set_aside(data_folder, name, "cannot be read: " + error);
      sending.lines.push_back(path + " cannot be read: " + error);
      ++sending.refused;
      continue;
    }
    WorldSubmission submission;
    const WorldCall call = client.submit(token, bytes, submission);
    if (call.reply == Reply::done) {
      remove_file(path);
      ++sending.sent;
    } else if (refused_for_good(call)) {
      set_aside(data_folder, name, std::to_string(call.status) + " " + call.why);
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
