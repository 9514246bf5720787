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
#include <filesystem>

#include <allegro.h>

#include "base/file_kind.h"
#include "base/paths.h"
#include "base/platform.h"

std::string hiscore_path;
std::string read_only_config_path;

namespace {

namespace fs = std::filesystem;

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

// The UTF-8 byte-order mark some editors (Notepad) write before the first line.
constexpr char BYTE_ORDER_MARK[] = "\xef\xbb\xbf";
constexpr std::size_t BYTE_ORDER_MARK_SIZE = sizeof BYTE_ORDER_MARK - 1;

bool starts_with_mark(const std::string &text) {
  return text.compare(0, BYTE_ORDER_MARK_SIZE, BYTE_ORDER_MARK) == 0;
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// One line of a configuration text: it ends, as the library reads it, at
// CR, LF, CR LF or LF CR (old Mac editors end lines with CR alone).
struct Line {
  std::size_t end;   // where its line end starts, or the text's end
  std::size_t next;  // where the next line starts
};

Line line_at(const std::string &text, std::size_t pos) {
  const std::size_t end = text.find_first_of("\r\n", pos);
  if (end == std::string::npos) return {text.size(), text.size()};
  std::size_t next = end + 1;
  if (next < text.size() && is_line_end(text[next]) && text[next] != text[end]) ++next;
  return {end, next};
}

// What the game needs to know of a configuration text, found byte by byte:
// bytes that are not UTF-8, NULs and binary junk are just bytes here.
struct Layout {
  bool has_value = false;
  std::size_t value_begin = 0;  // the value on the first hiscore line,
  std::size_t value_end = 0;    // between the blanks around it,
  std::size_t number_end = 0;   // and the end of the number it starts with
  bool has_section = false;
  std::size_t key_at = 0;       // where a missing key goes: after the
  bool key_at_line_end = true;  // section's last non-blank line, which may lack its line end
  std::string eol = "\n";       // the file's own line end
};

Layout layout_of(const std::string &text) {
  Layout found;
  const std::size_t first = starts_with_mark(text) ? BYTE_ORDER_MARK_SIZE : 0;
  const Line first_line = line_at(text, first);
  if (first_line.next > first_line.end)
    found.eol = text.substr(first_line.end, first_line.next - first_line.end);

  bool in_game_section = false;
  bool past_game_section = false;
  std::size_t pos = first;
  while (pos < text.size()) {
    const Line line = line_at(text, pos);
    const bool ends_in_newline = line.next > line.end;
    std::size_t begin = pos;
    while (begin < line.end && is_blank(text[begin])) ++begin;
    std::size_t last = line.end;
    while (last > begin && is_blank(text[last - 1])) --last;
    pos = line.next;
    if (begin == last) continue;

    if (text[begin] == '[') {
      const std::size_t close = text.find(']', begin);
      const bool game = close != std::string::npos && close < last &&
                        same_name(text, begin + 1, close, CONFIG_SECTION);
      if (in_game_section) past_game_section = true;
      in_game_section = game;
      if (game && !found.has_section) {
        found.has_section = true;
        found.key_at = line.next;
        found.key_at_line_end = ends_in_newline;
      }
      continue;
    }
    if (!in_game_section) continue;
    if (!past_game_section) {
      found.key_at = line.next;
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
    std::size_t digits = value_begin;
    if (digits < found.value_end && (text[digits] == '+' || text[digits] == '-')) ++digits;
    std::size_t number_end = digits;
    while (number_end < found.value_end && text[number_end] >= '0' && text[number_end] <= '9')
      ++number_end;
    found.number_end = number_end > digits ? number_end : value_begin;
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

// The file a save replaces: the one a link names, even when that file does
// not exist yet, so that the link stays a link. A loop of links is left as
// it is, for the save to fail on with its reason.
std::string save_target(const std::string &path) {
  constexpr int MOST_LINKS = 40;  // as many as the system follows
  std::string target = path;
  for (int i = 0; i < MOST_LINKS; ++i) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char link[PATH_MAX];
    const ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
    if (n <= 0) break;
    const std::string to(link, static_cast<std::size_t>(n));
    target = to[0] == '/' ? to : folder_of(target) + "/" + to;
  }
  return target;
}

// The new file a save writes beside `target` before renaming it over.
std::string temporary_name(const std::string &target, long pid, int attempt) {
  return target + ".new-" + std::to_string(pid) + "-" + std::to_string(attempt);
}

// The process that wrote `name`, when it is a save's new file beside the
// file called `base` (base.new-PID-N); 0 when it is anything else.
long saver_of(const std::string &name, const std::string &base) {
  const std::string prefix = base + ".new-";
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  std::size_t i = prefix.size();
  long pid = 0;
  const std::size_t pid_begin = i;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - pid_begin < 18)
    pid = pid * 10 + (name[i++] - '0');
  if (i == pid_begin || i >= name.size() || name[i] != '-') return 0;
  const std::size_t attempt_begin = ++i;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  return i > attempt_begin && i == name.size() ? pid : 0;
}

// A save killed between writing its new file and renaming it (a SIGKILL, a
// power cut) leaves that file behind, as large as the configuration, and
// nothing else would ever remove it. Only files whose process has ended go:
// another running copy's may be about to be renamed.
void remove_dead_savers_files(const std::string &target) {
  const std::string folder = folder_of(target);
  const std::string base = target.substr(target.rfind('/') + 1);
  std::error_code error;
  for (const auto &entry : fs::directory_iterator(folder, error)) {
    const long pid = saver_of(entry.path().filename().string(), base);
    if (pid == 0 || pid == getpid() || process_alive(pid)) continue;
    if (entry.is_regular_file(error) && !entry.is_symlink(error)) fs::remove(entry.path(), error);
  }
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
  if (!found.has_value || found.number_end == found.value_begin) return 0;
  // As the library reads a number: a sign and digits, the rest ignored, so
  // "5 # my best" is 5. Always decimal, as the game writes it (the library
  // would take "010" as 8); a record below 0 is none, and one beyond what the
  // game can count is the most it can, never less than the file says.
  std::size_t i = found.value_begin;
  const bool negative = text[i] == '-';
  if (text[i] == '+' || text[i] == '-') ++i;
  long long value = 0;
  for (; i < found.number_end && value <= INT_MAX; ++i) value = value * 10 + (text[i] - '0');
  if (negative) return 0;
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

std::string with_hiscore(const std::string &text, int value) {
  const Layout found = layout_of(text);
  const std::string number = std::to_string(value);
  if (found.has_value) {
    // Only the number changes; what follows it ("# my best") stays.
    if (found.number_end > found.value_begin)
      return text.substr(0, found.value_begin) + number + text.substr(found.number_end);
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
  if (out.size() > (starts_with_mark(out) ? BYTE_ORDER_MARK_SIZE : 0)) {
    if (!is_line_end(out.back())) out += found.eol;
    // A blank line before the new section, as the file's own sections have.
    const std::string blank = found.eol + found.eol;
    if (out.size() < blank.size() ||
        out.compare(out.size() - blank.size(), blank.size(), blank) != 0)
      out += found.eol;
  }
  return out + "[" + CONFIG_SECTION + "]" + found.eol + key_line(value) + found.eol;
}

std::string without_byte_order_mark(const std::string &text) {
  return starts_with_mark(text) ? text.substr(BYTE_ORDER_MARK_SIZE) : text;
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
  const std::string target = save_target(path);
  struct stat st {};
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists) {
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
    temporary = temporary_name(target, getpid(), attempt);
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
  remove_dead_savers_files(save_target(path));
  if (!read_config(path, text, error)) return false;
  const int saved = hiscore_in(text);
  // A record as high, however it was written, stays as it was written.
  if (saved >= value && layout_of(text).has_value) {
    value = saved;
    return true;
  }
  return replace_file(path, with_hiscore(text, value), error);
}
