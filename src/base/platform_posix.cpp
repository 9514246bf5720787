// The platform's services on Linux and other POSIX systems.
#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <limits>

#include "base/platform.h"

bool process_alive(long pid) {
  // 0 and -1 would ask about a group of processes, not one.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // A process of another user answers EPERM: it is there all the same.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}
