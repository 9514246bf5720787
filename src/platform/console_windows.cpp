// The console and the program's arguments on Windows.
#include <allegro.h>
#include <winalleg.h>

#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/text_windows.h"

char **program_arguments(int &argc, char **argv) {
  int count = 0;
  wchar_t **wide_arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide_arguments) return argv;
  static std::vector<std::string> arguments;
  static std::vector<char *> pointers;
  arguments.clear();
  for (int i = 0; i < count; ++i) arguments.push_back(narrow(wide_arguments[i]));
  LocalFree(wide_arguments);
  pointers.clear();
  for (std::string &argument : arguments) pointers.push_back(&argument[0]);
  pointers.push_back(nullptr);
  argc = count;
  return pointers.data();
}

namespace {

// The console's own code page, given back to it as the program ends: the
// console outlives the program, and its next programs expect their own.
UINT console_code_page = 0;

void give_back_code_page() { SetConsoleOutputCP(console_code_page); }

bool is_console(std::FILE *stream) {
  const int fd = _fileno(stream);
  const intptr_t handle = fd < 0 ? -1 : _get_osfhandle(fd);
  DWORD mode = 0;
  return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode);
}

}  // namespace

void attach_parent_console() {
  // A windowed program gets no console; started from one, it may write to
  // that one. Output already redirected to a file or a pipe stays there.
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    const auto unset = [](std::FILE *stream) {
      const int fd = _fileno(stream);
      return fd < 0 || _get_osfhandle(fd) < 0;
    };
    if (unset(stdout)) std::freopen("CONOUT$", "w", stdout);
    if (unset(stderr)) std::freopen("CONOUT$", "w", stderr);
  }
  // A file or a pipe takes the UTF-8 bytes as they are.
  if (!is_console(stdout) && !is_console(stderr)) return;
  console_code_page = GetConsoleOutputCP();
  if (console_code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) std::atexit(give_back_code_page);
}

// The console attached above, or the one a console program runs in; NUL is
// a character device too, which shows nothing but costs nothing either.
bool stderr_is_terminal() {
  const int fd = _fileno(stderr);
  return fd >= 0 && _isatty(fd) != 0;
}
