#include "storage/safe_write.h"

#include <filesystem>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// The new file a save writes beside `target` before renaming it over.
std::string temporary_name(const std::string &target, long pid, int attempt) {
  return target + ".new-" + std::to_string(pid) + "-" + std::to_string(attempt);
}

// The process that wrote `name`, when it is a save's new file
// (BASE.new-PID-N), and BASE; 0 when it is anything else.
long saver_of(const std::string &name, std::string &base) {
  const std::size_t mark = name.rfind(".new-");
  if (mark == std::string::npos || mark == 0) return 0;
  std::size_t i = mark + 5;
  long pid = 0;
  const std::size_t pid_begin = i;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - pid_begin < 18)
    pid = pid * 10 + (name[i++] - '0');
  if (i == pid_begin || i >= name.size() || name[i] != '-') return 0;
  const std::size_t attempt_begin = ++i;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  if (i == attempt_begin || i != name.size()) return 0;
  base = name.substr(0, mark);
  return pid;
}

// Writes `bytes` as a new file beside `target` and renames it over `target`,
// taking the permissions and owner of `like` (none: "").
bool write_and_rename(const std::string &target, const std::string &bytes, const std::string &like,
                      std::string &error) {
  const std::string folder = folder_of(target);
  std::string temporary;
  NewFile made = NewFile::exists;
  for (int attempt = 0; made == NewFile::exists && attempt < 100; ++attempt) {
    temporary = temporary_name(target, process_id(), attempt);
    made = write_new_file(temporary, bytes, like, error);
  }
  if (made == NewFile::exists || made == NewFile::cannot_make) {
    error = std::string("cannot write in ") + folder + ": " + error;
    return false;
  }
  if (made != NewFile::written) return false;
  if (!move_over(temporary, target, error)) {
    remove_file(temporary);
    return false;
  }
  return true;
}

}  // namespace

// A save killed between writing its new file and renaming it (a SIGKILL, a
// power cut) leaves that file behind, as large as the file it was to
// replace (a replay's up to MAX_REPLAY_BYTES), and nothing else would ever
// remove it. Only files whose process has ended go: another running copy's
// may be about to be renamed.
void remove_dead_savers_files(const std::string &target) {
  std::size_t name_at = target.size();
  while (name_at > 0 && !is_path_separator(target[name_at - 1])) --name_at;
  const std::string name = target.substr(name_at);
  remove_dead_savers_files_in(folder_of(target),
                              [&name](const std::string &base) { return base == name; });
}

void remove_dead_savers_files_in(const std::string &folder,
                                 const std::function<bool(const std::string &name)> &is_ours) {
  std::error_code error;
  for (const auto &entry : fs::directory_iterator(fs::u8path(folder), error)) {
    std::string base;
    const long pid = saver_of(entry.path().filename().u8string(), base);
    if (pid == 0 || !is_ours(base) || pid == process_id() || process_alive(pid)) continue;
    if (entry.is_regular_file(error) && !entry.is_symlink(error)) fs::remove(entry.path(), error);
  }
}

// A loop of links is left as it is, for the save to fail on with its reason.
std::string save_target(const std::string &path) {
  constexpr int MOST_LINKS = 40;  // as many as the system follows
  std::string target = path;
  for (int i = 0; i < MOST_LINKS; ++i) {
    const std::string to = link_target(target);
    if (to.empty()) break;
    target = to;
  }
  return target;
}

bool replace_file(const std::string &path, const std::string &bytes, std::string &error) {
  // A link is followed, so the file it names is replaced and the link stays.
  const std::string target = save_target(path);
  const FileKind kind = file_kind_of(target, error);
  if (kind == FileKind::unknown) return false;
  const bool exists = kind != FileKind::missing;
  if (exists) {
    if (kind != FileKind::regular) {
      error = not_a_regular_file(kind);
      return false;
    }
    if (!has_write_permission(target)) {
      error = "the file is read-only";
      return false;
    }
  }
  // The new file takes the old one's place: its permissions and owner too.
  return write_and_rename(target, bytes, exists ? target : "", error);
}

bool replace_with_new_file(const std::string &path, const std::string &bytes, std::string &error) {
  if (!link_target(path).empty()) return write_and_rename(path, bytes, "", error);
  const FileKind kind = file_kind_of(path, error);
  if (kind == FileKind::unknown) return false;
  if (kind != FileKind::missing && kind != FileKind::regular) {
    error = not_a_regular_file(kind);
    return false;
  }
  return write_and_rename(path, bytes, kind == FileKind::regular ? path : "", error);
}
