// The platform's services on Windows. Paths are UTF-8 in the game and wide
// (UTF-16) in every call made here, so any folder name works.
#include <allegro.h>
#include <winalleg.h>

#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/platform.h"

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
// How far beyond the desktop's top left a window out of sight is put.
constexpr int UNSEEN_MARGIN = 64;

QuitRequest quit_request = nullptr;
HANDLE quit_served = nullptr;  // set once the game has saved after a request

void wait_for_the_save() {
  if (quit_served) WaitForSingleObject(quit_served, SAVE_WAIT_MS);
}

std::wstring wide(const std::string &text) {
  if (text.empty()) return L"";
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
  return out;
}

std::string narrow(const std::wstring &text) {
  if (text.empty()) return "";
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr,
                      nullptr);
  return out;
}

// The system's own words for the last error, on one line.
std::string last_error_text() {
  const DWORD code = GetLastError();
  wchar_t *text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
  std::wstring message = n ? std::wstring(text, n) : L"";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  if (message.empty()) return "error " + std::to_string(code);
  return narrow(message);
}

bool is_missing_error(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
         code == ERROR_INVALID_NAME || code == ERROR_BAD_NETPATH;
}

// Opened to look at, not to read or write: harmless on a device too.
HANDLE open_to_look(const std::wstring &path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

FileKind kind_of_handle(HANDLE file) {
  switch (GetFileType(file)) {
    case FILE_TYPE_CHAR: return FileKind::character_device;
    case FILE_TYPE_PIPE: return FileKind::fifo;
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info{};
      if (!GetFileInformationByHandle(file, &info)) return FileKind::other;
      return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::directory
                                                                : FileKind::regular;
    }
    default: return FileKind::other;
  }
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

// While the library's first screen opens, its window stays out of sight:
// the library makes it the screen's size in the middle of the desktop, and
// it shows first in its own shape. Under Wine a window that covered the
// desktop there first, with no window manager, at times never got the
// focus, and the game waited for it. Only the first: a window moved off
// the desktop is unmapped and loses the focus. Set on the game's thread;
// the window's messages come on the library's.
std::atomic<bool> opening_unseen{false};

// The end of the session reaches a windowed program as a message to its
// window (console events of that kind go to console programs only). It
// comes on the library's window thread, which the game's save does not need.
int on_window_message(HWND, UINT message, WPARAM wparam, LPARAM lparam, int *result) {
  if (message == WM_WINDOWPOSCHANGING && opening_unseen) {
    auto *place = reinterpret_cast<WINDOWPOS *>(lparam);
    if (!(place->flags & SWP_NOMOVE)) {
      place->x = GetSystemMetrics(SM_XVIRTUALSCREEN) - place->cx - UNSEEN_MARGIN;
      place->y = GetSystemMetrics(SM_YVIRTUALSCREEN) - place->cy - UNSEEN_MARGIN;
    }
    return 1;  // on to the library's own handling
  }
  if (message != WM_ENDSESSION || !wparam || !quit_request) return 1;  // the library's, as ever
  quit_request(REQUEST_TERMINATE);
  wait_for_the_save();
  *result = 0;
  return 0;
}

}  // namespace

FileKind file_kind_of(const std::string &path, std::string &error) {
  const std::wstring name = wide(path);
  if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (is_missing_error(GetLastError())) return FileKind::missing;
    error = last_error_text();
    return FileKind::unknown;
  }
  // Device names such as CON or NUL have attributes like a file's.
  const HANDLE file = open_to_look(name);
  if (file == INVALID_HANDLE_VALUE) {
    if (is_missing_error(GetLastError())) return FileKind::missing;
    error = last_error_text();
    return FileKind::unknown;
  }
  const FileKind kind = kind_of_handle(file);
  CloseHandle(file);
  return kind;
}

const char *const NATIVE_LINE_END = "\r\n";

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

const char *const PATH_SEPARATOR = "\\";

std::string executable_path() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return "";
  path.resize(n);
  return narrow(path);
}

namespace {

// %APPDATA%\Gyrovel, or "" when the variable is not set.
std::string app_data_folder() {
  const wchar_t *app_data = _wgetenv(L"APPDATA");
  if (!app_data || app_data[0] == L'\0') return "";
  return narrow(app_data) + "\\Gyrovel";
}

}  // namespace

std::string per_user_config_path() {
  const std::string folder = app_data_folder();
  return folder.empty() ? "" : folder + "\\gyrovel.cfg";
}

std::string per_user_data_folder() { return app_data_folder(); }

bool installed_by_setup() {
  const std::string exe = executable_path();
  return !exe.empty() &&
         file_kind_of(folder_of(exe) + "\\" + INSTALLED_MARKER) == FileKind::regular;
}

bool portable_copy() { return !installed_by_setup(); }

const bool SCREENSHOTS_WITH_PLAYER_FILES = true;

// The zip's copy keeps its files beside the program, or in a folder of its
// own under Portable\ (storage/paths.h).
const PerUserPlaces PER_USER_PLACES = {
    "%APPDATA%\\Gyrovel\\gyrovel.cfg (the zip's copy: gyrovel.cfg in a folder of\n"
    "  its own under %APPDATA%\\Gyrovel\\Portable\\)",
    "%APPDATA%\\Gyrovel\\ (the zip's copy: beside gyrovel.exe, or where that\n"
    "  folder cannot be written, in its own under %APPDATA%\\Gyrovel\\Portable\\)",
    "APPDATA is not set",
};

std::string installed_data_folder(const std::string &) { return ""; }

bool make_folders(const std::string &folder) {
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && !is_path_separator(folder[i])) continue;
    const std::wstring part = wide(folder.substr(0, i));
    // A drive ("C:") or a share cannot be made, only found.
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      const DWORD attributes = GetFileAttributesW(part.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (i < folder.size()) continue;  // perhaps "\\server": the share comes next
        return false;
      }
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    }
  }
  return true;
}

bool has_write_permission(const std::string &path) {
  const std::wstring name = wide(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // The folder's access rules say what they say only to a try: a new,
    // empty file that goes again when closed (Program Files refuses it).
    const std::wstring probe =
        name + L"\\.gyrovel-write-check-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) return false;
  // Opened for writing, not written: the file stays as it is.
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

std::string link_target(const std::string &path) {
  const std::wstring name = wide(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return "";
  // Where the link ends, as the system follows it; a link to nothing is
  // replaced itself, as are reparse points that are no links (a cloud
  // drive's placeholders).
  const HANDLE file = open_to_look(name);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::wstring final_path(32768, L'\0');
  const DWORD n =
      GetFinalPathNameByHandleW(file, &final_path[0], static_cast<DWORD>(final_path.size()), 0);
  CloseHandle(file);
  if (n == 0 || n >= final_path.size()) return "";
  final_path.resize(n);
  // "\\?\C:\..." and "\\?\UNC\server\..." back to the usual forms.
  std::string to;
  if (final_path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    to = narrow(L"\\\\" + final_path.substr(8));
  } else if (final_path.compare(0, 4, L"\\\\?\\") == 0) {
    to = narrow(final_path.substr(4));
  } else {
    to = narrow(final_path);
  }
  return CompareStringOrdinal(wide(to).c_str(), -1, name.c_str(), -1, TRUE) == CSTR_EQUAL ? "" : to;
}

FileRead read_regular_file(const std::string &path, std::size_t limit, std::string &bytes,
                           std::string &error) {
  bytes.clear();
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = last_error_text();
    return FileRead::failed;
  }
  // It may have been swapped for something else since it was looked at.
  const FileKind kind = kind_of_handle(file);
  if (kind != FileKind::regular) {
    error = not_a_regular_file(kind);
    CloseHandle(file);
    return FileRead::failed;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    error = last_error_text();
    CloseHandle(file);
    return FileRead::failed;
  }
  if (static_cast<unsigned long long>(size.QuadPart) > limit) {
    CloseHandle(file);
    return FileRead::too_long;
  }
  bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      error = last_error_text();
      CloseHandle(file);
      return FileRead::failed;
    }
    if (n == 0) break;
    // A file that grew since its size was looked at is caught here.
    if (n > limit - bytes.size()) {
      CloseHandle(file);
      bytes.clear();
      return FileRead::too_long;
    }
    bytes.append(buffer, n);
  }
  CloseHandle(file);
  return FileRead::read;
}

NewFile write_new_file(const std::string &path, const std::string &bytes, const std::string &like,
                       std::string &error) {
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (!like.empty()) {
    // Hidden, archived and so on as the old file was; never read-only, or
    // the next save could not replace it.
    const DWORD old = GetFileAttributesW(wide(like).c_str());
    if (old != INVALID_FILE_ATTRIBUTES) {
      attributes = old & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
      if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    }
  }
  const std::wstring name = wide(path);
  const HANDLE file =
      CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    error = last_error_text();
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? NewFile::exists
                                                                     : NewFile::cannot_make;
  }
  std::size_t done = 0;
  bool written = true;
  while (written && done < bytes.size()) {
    DWORD n = 0;
    const DWORD chunk =
        static_cast<DWORD>(bytes.size() - done > 1u << 20 ? 1u << 20 : bytes.size() - done);
    written = WriteFile(file, bytes.data() + done, chunk, &n, nullptr) && n > 0;
    done += n;
  }
  written = written && FlushFileBuffers(file);
  if (!written) error = last_error_text();
  if (!CloseHandle(file) && written) {
    written = false;
    error = last_error_text();
  }
  if (!written) {
    DeleteFileW(name.c_str());
    return NewFile::cannot_write;
  }
  return NewFile::written;
}

bool move_over(const std::string &from, const std::string &to, std::string &error) {
  // Unlike rename() there, this replaces an existing file; write-through
  // returns only once the move is on the disk.
  if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = last_error_text();
    return false;
  }
  return true;
}

void remove_file(const std::string &path) { DeleteFileW(wide(path).c_str()); }

std::FILE *open_to_read(const std::string &path) { return _wfopen(wide(path).c_str(), L"rb"); }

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

int folder_lock_wait_ms = 2000;

FolderLock::FolderLock(const std::string &folder) {
  // Folders cannot be locked there: a mutex named after the folder's full
  // path (case folded, as the file system folds it) stands in. Its name
  // takes no backslashes, so the path is hashed (FNV-1a, 64 bits).
  std::wstring full(32768, L'\0');
  const DWORD n =
      GetFullPathNameW(wide(folder).c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
  if (n == 0 || n >= full.size()) {
    why_not_held_ = last_error_text();
    return;
  }
  full.resize(n);
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  CharLowerBuffW(&full[0], static_cast<DWORD>(full.size()));
  unsigned long long hash = 14695981039346656037ull;
  for (const wchar_t c : full) {
    hash ^= static_cast<unsigned long long>(c == L'/' ? L'\\' : c);
    hash *= 1099511628211ull;
  }
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\gyrovel-folder-%016llx", hash);
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (!mutex) {
    why_not_held_ = last_error_text();
    return;
  }
  // An abandoned mutex (its holder died) is taken over all the same.
  const DWORD got = WaitForSingleObject(mutex, static_cast<DWORD>(folder_lock_wait_ms));
  if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
  } else {
    why_not_held_ = got == WAIT_TIMEOUT ? lock_held_elsewhere() : last_error_text();
    CloseHandle(mutex);
  }
}

FolderLock::~FolderLock() {
  if (handle_ == -1) return;
  const HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

void install_quit_requests(QuitRequest on_quit) {
  quit_request = on_quit;
  if (!quit_served) quit_served = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_console_event, TRUE);
  win_set_msg_pre_proc(on_window_message);
}

void quit_request_served() {
  if (quit_served) SetEvent(quit_served);
}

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

// The icon is the executable's resource ALLEGRO_ICON, which the library loads.
void set_window_icon() {}

// The window is the system's own: there is no connection to a display server
// that could be lost while the process goes on.
void on_display_loss(DisplayLost) {}

namespace {

// The window's style as the library made it (a title bar, a close and a
// minimise button), taken before the window first loses it.
LONG_PTR framed_style = 0;
// Where the window's inside was on the desktop before it covered it, for
// the way back; none before the first window.
bool window_placed = false;
POINT window_place{0, 0};
bool covering = false;

MONITORINFO monitor_of(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &monitor.rcWork, 0);
    monitor.rcMonitor = monitor.rcWork;
  }
  return monitor;
}

// A bare popup, as the library's own fullscreen window is: no frame takes
// any of its size.
void make_bare(HWND window) {
  SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Closing a screen, the library puts back "the console's state": it moves
// its window off the desktop at its smallest and lets go of the keyboard and
// mouse, to take them again when the window is next activated. Under Wine
// the window is then unmapped and loses the focus, which nothing gives back
// where no window manager runs: the keyboard was lost after a switch. Closed
// for a switch, the screen leaves the window as it is instead.
void keep_console_state() {}

// The library's screen, opened anew for a window's inside of `width` x
// `height`. The library makes its window's inside the screen's size and
// fails when it does not fit: a framed window cannot be as large as the
// desktop, so the window is bare meanwhile. DirectDraw's window takes only
// widths that are a multiple of 4, and a desktop such as 1366 x 768 is not:
// its screen is then a few pixels wider than the window's inside, which
// never shows them.
bool open_library_screen(HWND window, int width, int height) {
  void (*const restore)() = system_driver->restore_console_state;
  system_driver->restore_console_state = keep_console_state;
  // The old screen goes first: its closing gives the window back its frame.
  if (screen) {
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
  } else {
    win_set_msg_pre_proc(on_window_message);
    opening_unseen = true;
  }
  make_bare(window);
  const int aligned = (width + 3) / 4 * 4;
  bool opened = set_gfx_mode(GFX_AUTODETECT_WINDOWED, aligned, height, 0, 0) == 0;
  if (!opened) {
    // The GDI driver takes any size, but the autodetection never chooses
    // it. The failed try put the frame back.
    make_bare(window);
    opened = set_gfx_mode(GFX_GDI, width, height, 0, 0) == 0;
  }
  opening_unseen = false;
  system_driver->restore_console_state = restore;
  return opened;
}

// The window's inside made `width` x `height`: framed where it was before
// it covered the desktop (at first, in the middle of the desktop's free
// area, its title bar on it), or bare at the corner of its monitor. False
// when the system would not make it that size.
bool reshape_window(HWND window, int width, int height, bool cover) {
  const MONITORINFO monitor = monitor_of(window);
  if (cover) {
    SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    SetWindowPos(window, HWND_TOP, monitor.rcMonitor.left, monitor.rcMonitor.top, width, height,
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  } else {
    const RECT work = monitor.rcWork;
    if (!window_placed) {
      window_place =
          POINT{(work.left + work.right - width) / 2, (work.top + work.bottom - height) / 2};
      window_placed = true;
    }
    SetWindowLongPtrW(window, GWL_STYLE, framed_style);
    RECT frame{window_place.x, window_place.y, window_place.x + width, window_place.y + height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(framed_style), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    const LONG right = frame.left > work.left ? 0 : work.left - frame.left;
    const LONG down = frame.top > work.top ? 0 : work.top - frame.top;
    SetWindowPos(window, nullptr, frame.left + right, frame.top + down, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_NOZORDER);
  }
  covering = cover;
  RECT inside{};
  return GetClientRect(window, &inside) && inside.right - inside.left == width &&
         inside.bottom - inside.top == height;
}

}  // namespace

// The screen is the window's inside, or the whole desktop, and opened anew
// at each switch: a screen larger than the window would be drawn to the
// window whole at each frame, at several times the cost.
bool open_screen(int width, int height, bool cover) {
  const HWND window = win_get_window();
  if (!window) {
    ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, "the library has no window");
    return false;
  }
  if (!framed_style) framed_style = GetWindowLongPtrW(window, GWL_STYLE);
  POINT inside{0, 0};
  if (cover && !covering && screen && ClientToScreen(window, &inside)) {
    window_place = inside;
    window_placed = true;
  }
  if (!open_library_screen(window, width, height)) return false;
  if (!reshape_window(window, width, height, cover)) {
    ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, "the window cannot be made that size");
    return false;
  }
  // Beyond the window's inside no pointer.
  set_mouse_range(0, 0, width - 1, height - 1);
  return true;
}

void begin_screen_copy() { acquire_screen(); }
void end_screen_copy() { release_screen(); }

// The library's windowed mouse follows the system's pointer: it is put there too.
void place_pointer(int x, int y) {
  const HWND window = win_get_window();
  POINT at{x, y};
  if (window && ClientToScreen(window, &at)) SetCursorPos(at.x, at.y);
}

// Windows reports a held key's repeats as presses alone already.
void keep_held_keys_down() {}

bool switch_key_down() {
  return (GetAsyncKeyState(VK_F11) & 0x8000) != 0 || (GetAsyncKeyState(VK_RETURN) & 0x8000) != 0;
}
