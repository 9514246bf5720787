#include "storage/replay_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "storage/replay.h"
#include "storage/safe_write.h"

namespace {

std::string folder;
std::string last_path;
std::string best_path;

void save(const std::string &path, const std::string &bytes) {
  std::string why;
  if (!replace_with_new_file(path, bytes, why))
    std::fprintf(stderr, "gyrovel: cannot save the replay to %s: %s\n", path.c_str(), why.c_str());
}

// A name beside `path` that nothing has yet, for a best.gvr put aside; ""
// when the first thousand are taken.
std::string aside_name(const std::string &path) {
  for (int n = 1; n <= 1000; ++n) {
    const std::string name = path + ".unreadable-" + std::to_string(n);
    if (file_kind_of(name) == FileKind::missing && link_target(name).empty()) return name;
  }
  return "";
}

// Whether a game that verifies to `score` is to be best.gvr, judged by the
// best.gvr there now: another copy of the game may have saved a better one
// since this one started. One that is no replay of this game (damaged, of
// rules this build does not know or another gyrovel.dat) is moved aside
// first, and said so.
bool beats_best(const ThisBuild &build, int score) {
  if (file_kind_of(best_path) == FileKind::missing) return true;
  std::vector<std::uint8_t> bytes;
  std::string error;
  ReplayHeader best{};
  const std::uint8_t *tape = nullptr;
  std::size_t size = 0;
  const char *refused = load_replay_file(best_path, bytes, error)
                            ? read_replay(bytes.data(), bytes.size(), build.datafile, best, tape,
                                          size, build.newest_rules)
                            : error.c_str();
  if (!refused) return score > best.score;
  const std::string aside = aside_name(best_path);
  std::string why = "no name is free for it";
  if (aside.empty() || !move_over(best_path, aside, why)) {
    std::fprintf(
        stderr,
        "gyrovel: %s is no replay of this game (%s); it stays, as it cannot be moved aside: %s\n",
        best_path.c_str(), refused, why.c_str());
    return false;
  }
  std::fprintf(stderr, "gyrovel: %s is no replay of this game (%s): moved aside to %s\n",
               best_path.c_str(), refused, aside.c_str());
  return true;
}

}  // namespace

const char *const REPLAYS_STAY = "last.gvr and best.gvr stay as they were";

void start_replays(const std::string &where) {
  folder = where;
  last_path = where.empty() ? "" : where + PATH_SEPARATOR + LAST_REPLAY;
  best_path = where.empty() ? "" : where + PATH_SEPARATOR + BEST_REPLAY;
}

const std::string &data_folder() { return folder; }

std::string last_replay_path() { return last_path; }

void save_finished_game(const ThisBuild &build, const std::vector<std::uint8_t> &file, int score) {
  if (folder.empty()) return;
  if (!make_folders(folder)) {
    std::fprintf(stderr, "gyrovel: cannot make the folder %s for the replays: %s\n", folder.c_str(),
                 std::strerror(errno));
    return;
  }
  // Another copy of the game ending a game at the same moment waits here,
  // so that best.gvr is judged and replaced in one step.
  const FolderLock lock(folder);
  if (!lock.held()) {
    std::fprintf(stderr, "gyrovel: cannot lock the folder %s of the replays (%s): %s\n",
                 folder.c_str(), lock.why_not_held().c_str(), REPLAYS_STAY);
    return;
  }
  save_finished_game(lock, build, file, score);
}

void save_finished_game(const FolderLock &, const ThisBuild &build,
                        const std::vector<std::uint8_t> &file, int score) {
  if (folder.empty()) return;
  const std::string bytes(file.begin(), file.end());
  std::string why;
  if (!replace_with_new_file(last_path, bytes, why)) {
    // The last game or none: an older one would be taken for the last.
    if (file_kind_of(last_path) == FileKind::regular || !link_target(last_path).empty())
      remove_file(last_path);
    std::fprintf(stderr, "gyrovel: cannot save the replay to %s: %s\n", last_path.c_str(),
                 why.c_str());
  }
  if (beats_best(build, score)) save(best_path, bytes);
}

bool load_replay_file(const std::string &path, std::vector<std::uint8_t> &bytes,
                      std::string &error) {
  // Only a regular file is opened: a FIFO would keep the game waiting.
  const FileKind kind = file_kind_of(path, error);
  if (kind == FileKind::missing) {
    error = "there is no such file";
    return false;
  }
  if (kind == FileKind::unknown) return false;
  if (kind != FileKind::regular) {
    error = std::string("it is ") + file_kind_name(kind);
    return false;
  }
  std::string read;
  switch (read_regular_file(path, MAX_REPLAY_BYTES, read, error)) {
    case FileRead::read: bytes.assign(read.begin(), read.end()); return true;
    case FileRead::too_long: error = "it is longer than any replay this game writes"; break;
    case FileRead::failed: break;
  }
  return false;
}
