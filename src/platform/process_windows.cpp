// Processes on Windows: this one's id, whether another still runs, and the
// requests to quit it that come from the console and the session.
#include <allegro.h>
#include <winalleg.h>

#include "platform/platform.h"
#include "platform/window_windows.h"

namespace {

// The POSIX numbers the console's events are reported as, so the exit
// status reads the same as after the kindred signal on Linux.
constexpr int REQUEST_HANGUP = 1;      // the console closed (SIGHUP)
constexpr int REQUEST_INTERRUPT = 2;   // Ctrl-C or Ctrl-Break (SIGINT)
constexpr int REQUEST_TERMINATE = 15;  // logging off or shutting down (SIGTERM)
// Windows ends the process as soon as a console close or the end of the
// session has been answered, and anyway a few seconds after it was sent (5 s
// for a console's close): the answer waits for the game's save so long.
constexpr DWORD SAVE_WAIT_MS = 5000;

QuitRequest quit_request = nullptr;
HANDLE quit_served = nullptr;  // set once the game has saved after a request

void wait_for_the_save() {
  if (quit_served) WaitForSingleObject(quit_served, SAVE_WAIT_MS);
}

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: quit_request(REQUEST_INTERRUPT); return TRUE;
    case CTRL_CLOSE_EVENT: quit_request(REQUEST_HANGUP); break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: quit_request(REQUEST_TERMINATE); break;
    default: return FALSE;
  }
  wait_for_the_save();
  return TRUE;
}

// The end of the session reaches a windowed program as a message to its
// window (console events of that kind go to console programs only). It
// comes on the library's window thread, which the game's save does not need.
void end_session() {
  quit_request(REQUEST_TERMINATE);
  wait_for_the_save();
}

}  // namespace

long process_id() { return static_cast<long>(GetCurrentProcessId()); }

bool process_alive(long pid) {
  if (pid <= 0) return false;
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // A process the player may not look at is there all the same.
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return alive;
}

void install_quit_requests(QuitRequest on_quit) {
  quit_request = on_quit;
  if (!quit_served) quit_served = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_console_event, TRUE);
  answer_end_of_session(end_session);
}

void quit_request_served() {
  if (quit_served) SetEvent(quit_served);
}
