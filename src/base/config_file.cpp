#include "base/config_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <allegro.h>

#include "base/file_kind.h"
#include "base/paths.h"

std::string hiscore_path;
std::string read_only_config_path;

namespace {

constexpr const char *LIBRARY_CONFIG_NAME = "allegro.cfg";
// How long a save waits for another copy of the game to finish its own.
constexpr int LOCK_TRIES = 200;
constexpr long LOCK_STEP_NS = 10000000;  // 10 ms

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The library matches section and key names without regard to case.
bool same_name(const std::string &text, std::size_t begin, std::size_t end, const char *name) {
  const std::size_t n = std::strlen(name);
  if (end - begin != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (lower(text[begin + i]) != lower(name[i])) return false;
  return true;
}

// What the game needs to know of a configuration text, found byte by byte:
// bytes that are not UTF-8, NULs and binary junk are just bytes here.
struct Layout {
  bool has_value = false;
  std::size_t value_begin = 0;  // the number on the first hiscore line,
  std::size_t value_end = 0;    // between the blanks around it
  bool has_section = false;
  std::size_t key_at = 0;       // where a missing key goes: after the
  bool key_at_line_end = true;  // section's last non-blank line, which may lack its newline
  std::string eol = "\n";       // the file's own line end
};

Layout layout_of(const std::string &text) {
  Layout found;
  const std::size_t first_newline = text.find('\n');
  if (first_newline != std::string::npos && first_newline > 0 && text[first_newline - 1] == '\r')
    found.eol = "\r\n";

  bool in_game_section = false;
  bool past_game_section = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t newline = text.find('\n', pos);
    const bool ends_in_newline = newline != std::string::npos;
    std::size_t end = ends_in_newline ? newline : text.size();
    const std::size_t next = ends_in_newline ? newline + 1 : text.size();
    if (end > pos && text[end - 1] == '\r') --end;
    std::size_t begin = pos;
    while (begin < end && is_blank(text[begin])) ++begin;
    std::size_t last = end;
    while (last > begin && is_blank(text[last - 1])) --last;
    pos = next;
    if (begin == last) continue;

    if (text[begin] == '[') {
      const std::size_t close = text.find(']', begin);
      const bool game = close != std::string::npos && close < last &&
                        same_name(text, begin + 1, close, CONFIG_SECTION);
      if (in_game_section) past_game_section = true;
      in_game_section = game;
      if (game && !found.has_section) {
        found.has_section = true;
        found.key_at = next;
        found.key_at_line_end = ends_in_newline;
      }
      continue;
    }
    if (!in_game_section) continue;
    if (!past_game_section) {
      found.key_at = next;
      found.key_at_line_end = ends_in_newline;
    }
    if (found.has_value || text[begin] == '#') continue;
    const std::size_t equals = text.find('=', begin);
    if (equals == std::string::npos || equals >= last) continue;
    std::size_t key_end = equals;
    while (key_end > begin && is_blank(text[key_end - 1])) --key_end;
    if (!same_name(text, begin, key_end, CONFIG_HISCORE)) continue;
    std::size_t value_begin = equals + 1;
    while (value_begin < last && is_blank(text[value_begin])) ++value_begin;
    found.has_value = true;
    found.value_begin = value_begin;
    found.value_end = last > value_begin ? last : value_begin;
  }
  return found;
}

std::string key_line(int value) {
  return std::string(CONFIG_HISCORE) + " = " + std::to_string(value);
}

std::string not_regular(mode_t mode) {
  return std::string("it is ") + file_kind(mode) + ", not a regular file";
}

// Another copy of the game saving in the same folder at the same moment
// would otherwise read the old record between this one's read and rename.
class FolderLock {
public:
  explicit FolderLock(const std::string &folder)
      : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    for (int i = 0; i < LOCK_TRIES; ++i) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
      const timespec step{0, LOCK_STEP_NS};
      nanosleep(&step, nullptr);
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);
  }
  FolderLock(const FolderLock &) = delete;
  FolderLock &operator=(const FolderLock &) = delete;

private:
  int fd_;
};

bool write_all(int fd, const std::string &bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string library_config_path() {
  char path[1024];
  if (find_allegro_resource(path, LIBRARY_CONFIG_NAME, nullptr, nullptr, nullptr, nullptr, nullptr,
                            sizeof path) == 0)
    return path;
  return executable_folder() + LIBRARY_CONFIG_NAME;
}

void keep_library_from_writing_config() {
  // An empty override with no file behind it: the library stores whatever it
  // is asked to set there, in memory, and reads everything else from the file.
  override_config_data("", 0);
}

int hiscore_in(const std::string &text) {
  const Layout found = layout_of(text);
  if (!found.has_value) return 0;
  // Digits only: a hand-edited or damaged entry must not give a negative or
  // made-up record (the library's own reading takes "010" as 8 and cuts a
  // too-long number down to whatever its low bits say).
  long long value = 0;
  if (found.value_begin == found.value_end) return 0;
  for (std::size_t i = found.value_begin; i < found.value_end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return 0;
  }
  return static_cast<int>(value);
}

std::string with_hiscore(const std::string &text, int value) {
  const Layout found = layout_of(text);
  const std::string number = std::to_string(value);
  if (found.has_value) {
    // "hiscore =" with nothing after it gets its number after a blank.
    const bool bare = found.value_begin == found.value_end && found.value_begin > 0 &&
                      text[found.value_begin - 1] == '=';
    return text.substr(0, found.value_begin) + (bare ? " " : "") + number +
           text.substr(found.value_end);
  }
  if (found.has_section) {
    const std::string before = found.key_at_line_end ? "" : found.eol;
    return text.substr(0, found.key_at) + before + key_line(value) + found.eol +
           text.substr(found.key_at);
  }
  std::string out = text;
  if (!out.empty()) {
    if (out.back() != '\n') out += found.eol;
    // A blank line before the new section, as the file's own sections have.
    const std::string blank = found.eol + found.eol;
    if (out.size() < blank.size() ||
        out.compare(out.size() - blank.size(), blank.size(), blank) != 0)
      out += found.eol;
  }
  return out + "[" + CONFIG_SECTION + "]" + found.eol + key_line(value) + found.eol;
}

bool read_config(const std::string &path, std::string &text, std::string &error) {
  text.clear();
  struct stat st {};
  // Looked at before opening: opening a device or a FIFO can block or act.
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    error = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = not_regular(st.st_mode);
    return false;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // It may have been swapped for something else since it was looked at.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = not_regular(st.st_mode);
    close(fd);
    return false;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      close(fd);
      return false;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

bool replace_file(const std::string &path, const std::string &bytes, std::string &error) {
  // A link is followed, so the file it names is replaced and the link stays.
  std::string target = path;
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) target = resolved;
    if (!S_ISREG(st.st_mode)) {
      error = not_regular(st.st_mode);
      return false;
    }
    if (!has_write_permission(target, st)) {
      error = "the file is read-only";
      return false;
    }
  } else if (errno != ENOENT) {
    error = std::strerror(errno);
    return false;
  }

  const std::string folder = folder_of(target);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = target + ".new-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = std::string("cannot write in ") + folder + ": " + std::strerror(errno);
    return false;
  }
  if (exists) {
    // The new file takes the old one's place: its permissions and owner too.
    fchmod(fd, st.st_mode & 07777);
    // Where the owner cannot be kept, the saver's own is what is left.
    if (st.st_uid != geteuid() || st.st_gid != getegid()) {
      if (fchown(fd, st.st_uid, st.st_gid) != 0) errno = 0;
    }
  }
  const bool written = write_all(fd, bytes) && fsync(fd) == 0;
  const int write_errno = errno;
  if (close(fd) != 0 || !written) {
    error = std::strerror(written ? errno : write_errno);
    unlink(temporary.c_str());
    return false;
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    error = std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    fsync(folder_fd);
    close(folder_fd);
  }
  return true;
}

int read_hiscore(const std::string &path, std::string &error) {
  std::string text;
  if (path.empty() || !read_config(path, text, error)) return 0;
  return hiscore_in(text);
}

bool save_hiscore(const std::string &path, int &value, std::string &error) {
  FolderLock lock(folder_of(path));
  std::string text;
  if (!read_config(path, text, error)) return false;
  const int saved = hiscore_in(text);
  if (saved > value) value = saved;
  const std::string updated = with_hiscore(text, value);
  if (updated == text) return true;
  return replace_file(path, updated, error);
}
