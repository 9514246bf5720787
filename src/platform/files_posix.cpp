// Files and paths on POSIX: what a path names, the folders made, whether a
// file may be written, where a link points, and reading and writing a file
// whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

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

namespace {

NewFile write_new_file_mode(const std::string &path, const std::string &bytes,
                            const std::string &like, mode_t mode, std::string &error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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

}  // namespace

NewFile write_new_file(const std::string &path, const std::string &bytes, const std::string &like,
                       std::string &error) {
  return write_new_file_mode(path, bytes, like, 0666, error);
}

// The umask only takes bits away, so the file is never readable by others,
// not even for the moment before a chmod.
NewFile write_private_file(const std::string &path, const std::string &bytes, std::string &error) {
  return write_new_file_mode(path, bytes, "", 0600, error);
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
