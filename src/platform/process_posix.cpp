// Processes on POSIX: this one's id, whether another still runs, and the
// signals that ask it to quit.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <limits>

#include "platform/platform.h"

namespace {

constexpr int QUIT_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

QuitRequest quit_request = nullptr;

void on_quit_signal(int number) { quit_request(number); }

}  // namespace

long process_id() { return static_cast<long>(getpid()); }

bool process_alive(long pid) {
  // 0 and -1 would ask about a group of processes, not one.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // A process of another user answers EPERM: it is there all the same.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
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
