// The platform's services on Linux and other POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "gyrovel_icon.xpm"
#include "platform/platform.h"

// Exported by the library for X11 builds but not declared in its headers.
extern "C" void *allegro_icon;

namespace {

// How often a lock looks again whether it is free.
constexpr int LOCK_STEP_MS = 10;

constexpr int QUIT_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

QuitRequest quit_request = nullptr;

void on_quit_signal(int number) { quit_request(number); }

FileKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISFIFO(mode)) return FileKind::fifo;
  if (S_ISCHR(mode)) return FileKind::character_device;
  if (S_ISBLK(mode)) return FileKind::block_device;
  if (S_ISSOCK(mode)) return FileKind::socket;
  return FileKind::other;
}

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

FileKind file_kind_of(const std::string &path, std::string &error) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return FileKind::missing;
    error = std::strerror(errno);
    return FileKind::unknown;
  }
  return kind_of_mode(st.st_mode);
}

const char *const NATIVE_LINE_END = "\n";

bool is_path_separator(char c) { return c == '/'; }

const char *const PATH_SEPARATOR = "/";

std::string executable_path() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  return std::string(path, static_cast<std::size_t>(n));
}

namespace {

// The XDG base folder named by `variable`, else `under_home` in $HOME; ""
// when neither is set. A relative value is to be ignored, as if unset.
std::string xdg_base(const char *variable, const char *under_home) {
  const char *xdg = std::getenv(variable);
  if (xdg && xdg[0] == '/') return xdg;
  const char *home = std::getenv("HOME");
  if (home && home[0] != '\0') return std::string(home) + under_home;
  return "";
}

}  // namespace

std::string per_user_config_path() {
  const std::string base = xdg_base("XDG_CONFIG_HOME", "/.config");
  return base.empty() ? "" : base + "/gyrovel/gyrovel.cfg";
}

std::string per_user_data_folder() {
  const std::string base = xdg_base("XDG_DATA_HOME", "/.local/share");
  return base.empty() ? "" : base + "/gyrovel";
}

bool installed_by_setup() { return false; }

bool portable_copy() { return false; }

const bool SCREENSHOTS_WITH_PLAYER_FILES = false;

const PerUserPlaces PER_USER_PLACES = {
    "$XDG_CONFIG_HOME/gyrovel/gyrovel.cfg (by default ~/.config/gyrovel/gyrovel.cfg)",
    "$XDG_DATA_HOME/gyrovel/ (by default ~/.local/share/gyrovel/)",
    "neither XDG_DATA_HOME nor HOME is set",
};

std::string installed_data_folder(const std::string &exe_folder) {
  return exe_folder + "../share/games/gyrovel/";
}

bool make_folders(const std::string &folder) {
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '/') continue;
    const std::string part = folder.substr(0, i);
    // Private to the player, as the XDG convention asks.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool has_write_permission(const std::string &path) {
  constexpr mode_t ANY_WRITE_BIT = S_IWUSR | S_IWGRP | S_IWOTH;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (st.st_mode & ANY_WRITE_BIT) != 0 &&
         access(path.c_str(), W_OK) == 0;
}

std::string link_target(const std::string &path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return "";
  char link[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
  if (n <= 0) return "";
  const std::string to(link, static_cast<std::size_t>(n));
  return to[0] == '/' ? to : folder_of(path) + "/" + to;
}

FileRead read_regular_file(const std::string &path, std::size_t limit, std::string &bytes,
                           std::string &error) {
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return FileRead::failed;
  }
  // It may have been swapped for something else since it was looked at.
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = not_a_regular_file(kind_of_mode(st.st_mode));
    close(fd);
    return FileRead::failed;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > limit) {
    close(fd);
    return FileRead::too_long;
  }
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      close(fd);
      return FileRead::failed;
    }
    // A file that grew since its size was looked at is caught here.
    if (static_cast<std::size_t>(n) > limit - bytes.size()) {
      close(fd);
      bytes.clear();
      return FileRead::too_long;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return FileRead::read;
}

NewFile write_new_file(const std::string &path, const std::string &bytes, const std::string &like,
                       std::string &error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return errno == EEXIST ? NewFile::exists : NewFile::cannot_make;
  }
  struct stat st {};
  if (!like.empty() && stat(like.c_str(), &st) == 0) {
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
    unlink(path.c_str());
    return NewFile::cannot_write;
  }
  return NewFile::written;
}

bool move_over(const std::string &from, const std::string &to, std::string &error) {
  if (rename(from.c_str(), to.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const int folder_fd = open(folder_of(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    fsync(folder_fd);
    close(folder_fd);
  }
  return true;
}

void remove_file(const std::string &path) { unlink(path.c_str()); }

std::FILE *open_to_read(const std::string &path) { return std::fopen(path.c_str(), "rb"); }

long process_id() { return static_cast<long>(getpid()); }

bool process_alive(long pid) {
  // 0 and -1 would ask about a group of processes, not one.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // A process of another user answers EPERM: it is there all the same.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

int folder_lock_wait_ms = 2000;

FolderLock::FolderLock(const std::string &folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    why_not_held_ = std::strerror(errno);
    return;
  }
  // A lock on the open folder, not on the process: another FolderLock of
  // this process waits for it as another process's would.
  for (int waited = 0;; waited += LOCK_STEP_MS) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      handle_ = fd;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      // A file system without locks: none is held.
      why_not_held_ = std::strerror(errno);
      break;
    }
    if (waited >= folder_lock_wait_ms) {
      why_not_held_ = lock_held_elsewhere();
      break;
    }
    const timespec step{0, LOCK_STEP_MS * 1000000L};
    nanosleep(&step, nullptr);
  }
  close(fd);
}

FolderLock::~FolderLock() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

void install_quit_requests(QuitRequest on_quit) {
  quit_request = on_quit;
  struct sigaction action {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : QUIT_SIGNALS) sigaction(number, &action, nullptr);
}

// A signal's handler returns at once: nothing waits.
void quit_request_served() {}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

char **program_arguments(int &, char **argv) { return argv; }

// A terminal program has its console already.
void attach_parent_console() {}

void set_window_icon() { allegro_icon = const_cast<char **>(gyrovel_icon); }
