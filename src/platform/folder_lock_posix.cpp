// The folder's lock on POSIX.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/platform.h"

namespace {

// How often a lock looks again whether it is free.
constexpr int LOCK_STEP_MS = 10;

}  // namespace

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
