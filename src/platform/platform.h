#pragma once
// The few services that differ between a POSIX system and Windows: where the
// program and the player's files are, what a path names, writing a file whole
// or not at all, a lock on a folder, the requests to quit that come from
// outside the window, the console and the window's icon. Each side answers
// all of it, a file for each service, and the build compiles one side:
// files_ (what a path names, reading and writing), places_ (where the files
// are), folder_lock_, process_ (processes and the requests to quit) and
// console_ (the console and the arguments) and http_ (a request to a
// server), each _posix.cpp or _windows.cpp; and the window,
// platform_x11.cpp or window_windows.cpp.
// Paths are UTF-8 on both sides.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What a path names. Looked at without opening it: opening a FIFO waits for a
// writer for ever, and opening a device can act on it. Links are followed.
enum class FileKind {
  missing,  // nothing there (or a link to nothing)
  regular,
  directory,
  fifo,
  character_device,
  block_device,
  socket,
  other,
  unknown,  // it could not be looked at: `error` in file_kind_of says why
};
FileKind file_kind_of(const std::string &path, std::string &error);
inline FileKind file_kind_of(const std::string &path) {
  std::string error;
  return file_kind_of(path, error);
}
// "a directory", "a FIFO"...: for the messages that refuse a path that is
// not a regular file.
inline const char *file_kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::missing: return "missing";
    case FileKind::regular: return "a regular file";
    case FileKind::directory: return "a directory";
    case FileKind::fifo: return "a FIFO";
    case FileKind::character_device: return "a character device";
    case FileKind::block_device: return "a block device";
    case FileKind::socket: return "a socket";
    case FileKind::other: break;
    case FileKind::unknown: break;
  }
  return "an unknown kind of file";
}
// The reason a path that is not a regular file is refused, in those words.
inline std::string not_a_regular_file(FileKind kind) {
  return std::string("it is ") + file_kind_name(kind) + ", not a regular file";
}

// The line end of a text file the game makes: "\n", or "\r\n" on Windows,
// where every editor reads it.
extern const char *const NATIVE_LINE_END;

// True for a character that ends a folder's name in a path: '/', and on
// Windows '\\' too.
bool is_path_separator(char c);
// The separator the system writes between a folder and a name in a path:
// "/", or "\\" on Windows, so that the paths the game prints read as the
// player's system writes them.
extern const char *const PATH_SEPARATOR;

// The folder `path` is in, without a trailing separator: "." for a bare name.
inline std::string folder_of(const std::string &path) {
  std::size_t end = path.size();
  while (end > 0 && !is_path_separator(path[end - 1])) --end;
  if (end == 0) return ".";
  return end == 1 ? path.substr(0, 1) : path.substr(0, end - 1);
}

// The running executable's full path, or "" when the system does not say.
std::string executable_path();

// The per-user file for the game's section where the library's own cannot be
// written: on POSIX $XDG_CONFIG_HOME/gyrovel/gyrovel.cfg, else
// ~/.config/gyrovel/gyrovel.cfg; on Windows %APPDATA%\Gyrovel\gyrovel.cfg.
// "" when the variables that say where are not set.
std::string per_user_config_path();

// The per-user folder for the game's own files (see player_data_folder): on POSIX
// $XDG_DATA_HOME/gyrovel, else ~/.local/share/gyrovel; on Windows
// %APPDATA%\Gyrovel. "" when the variables that say where are not set.
std::string per_user_data_folder();

// The file the Windows setup program leaves beside gyrovel.exe: its presence
// makes the copy an installed one (installed_by_setup). A file, not the
// setup's registry entry, because it goes with the folder: a portable copy
// unpacked on a machine where the game is also installed stays portable, and
// the uninstaller takes the mark away with the program.
constexpr const char *INSTALLED_MARKER = "installed-by-setup.txt";

// Whether this copy was installed by a setup program that wants the player's
// files kept with the player (per_user_config_path, per_user_data_folder)
// even where the program's own folder can be written. On Windows: whether
// INSTALLED_MARKER is beside the executable; the zip's copy has none and is
// portable. On POSIX always false: an installed copy's folder cannot be
// written, and that alone sends the player's files to the per-user places.
bool installed_by_setup();

// Whether this copy keeps the player's files in its own folder, beside the
// executable, where no other copy of the game on the machine reads or writes
// them (storage/paths.h says where it goes when that folder or its file
// cannot be used). On Windows every copy but an installed one: the zip's. On
// POSIX never: every copy of a player's shares the per-user places.
bool portable_copy();

// Whether F1's screenshot goes with the player's files (their data folder)
// rather than into the working folder. On Windows it does: a shortcut starts
// the game in its own folder, which the player never opens and which under
// Program Files cannot be written. On POSIX it does not: a game started from
// a terminal writes where the player is, one started from the menu in the
// home folder.
extern const bool SCREENSHOTS_WITH_PLAYER_FILES;

// The per-user places above as the player's own system names them, for
// --help and the messages, and what is missing when there is none.
struct PerUserPlaces {
  const char *
      config_file;  // "$XDG_CONFIG_HOME/gyrovel/gyrovel.cfg ..." or "%APPDATA%\Gyrovel\gyrovel.cfg"
  const char *data_folder;        // "$XDG_DATA_HOME/gyrovel/ ..." or "%APPDATA%\Gyrovel\"
  const char *data_folder_unset;  // why there is no data folder: the variables not set
};
extern const PerUserPlaces PER_USER_PLACES;

// The data folder of an installed game, from the executable's folder, with a
// trailing separator: ../share/games/gyrovel/ on POSIX. "" on Windows, where
// an installed game keeps its data beside the executable.
std::string installed_data_folder(const std::string &exe_folder);

// Makes `folder` and the folders above it, as `mkdir -p` does (private to
// the player, where the system has such a thing). False when one cannot be made.
bool make_folders(const std::string &folder);

// Whether the existing `path` (a file or a folder) may be written, as far as
// the system can tell without writing: a file needs a write bit (on POSIX
// root may write anything, so the bits say what the owner wants) and the
// permission; a folder, that a new file may be made in it.
bool has_write_permission(const std::string &path);

// Where the link `path` points, as a path from here (it may name nothing);
// "" when `path` is no link.
std::string link_target(const std::string &path);

// The whole of a regular file of at most `limit` bytes, the one way the
// game reads a file from outside. A longer one is told by its size once
// opened, and a file that grows while it is read by its limit + 1st byte:
// neither costs more memory than `limit`, and the caller, which knows what
// it expected, says why it is refused. `failed`, with the reason, when it
// cannot be read, or when it is no longer a regular file once opened.
enum class FileRead { read, too_long, failed };
FileRead read_regular_file(const std::string &path, std::size_t limit, std::string &bytes,
                           std::string &error);

// Makes the new file `path`, never one that exists, writes `bytes` and
// flushes them to the disk. With `like` an existing file, the new one takes
// its permissions and, where it may, its owner. Unless written, the reason
// is in `error`, and a file made but not written is removed.
enum class NewFile { written, exists, cannot_make, cannot_write };
NewFile write_new_file(const std::string &path, const std::string &bytes, const std::string &like,
                       std::string &error);
// As write_new_file, for a file only the player may read (a secret): on
// POSIX made with mode 0600 from the start; on Windows, where it goes in
// the player's own folder (per_user_data_folder), as any other file.
NewFile write_private_file(const std::string &path, const std::string &bytes, std::string &error);

// Puts the file `from` in place of `to`, in one step: a crash leaves the old
// file or the new one. The move itself reaches the disk before it returns.
bool move_over(const std::string &from, const std::string &to, std::string &error);
void remove_file(const std::string &path);

// The file `path` opened to read its bytes, as std::fopen(path, "rb") opens
// it, or nullptr with errno set. On Windows that C library's fopen reads a
// path in the ANSI code page, where a letter beyond it names no file.
std::FILE *open_to_read(const std::string &path);

// This process's id; and whether the process `pid` is still running (false
// when it has ended or the system says nothing of it).
long process_id();
bool process_alive(long pid);

// How long a folder's lock waits for another copy of the game to finish
// its save, in ms: a few seconds at most, as the game stands still
// meanwhile. Tests wait less.
extern int folder_lock_wait_ms;

// A folder's lock, held while it lives once taken: another process (or
// another FolderLock of this one, on another thread) taking it waits for it
// up to folder_lock_wait_ms, then gives up. What is saved under it is never
// saved without it: held() says whether it was taken.
class FolderLock {
public:
  explicit FolderLock(const std::string &folder);
  ~FolderLock();
  FolderLock(const FolderLock &) = delete;
  FolderLock &operator=(const FolderLock &) = delete;
  bool held() const { return handle_ != -1; }
  // Why it is not held, for a message: "another copy of the game held it
  // for more than 2 s", or what the system said.
  const std::string &why_not_held() const { return why_not_held_; }

private:
  std::intptr_t handle_ = -1;  // a descriptor or a handle; -1: not held
  std::string why_not_held_;
};

// The reason a FolderLock gives when another holder kept it past the wait.
inline std::string lock_held_elsewhere() {
  const int ms = folder_lock_wait_ms;
  return "another copy of the game held it for more than " +
         (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms");
}

// Requests from outside the window to quit: SIGTERM, SIGINT and SIGHUP on
// POSIX; on Windows the console's Ctrl-C, Ctrl-Break and close, and logging
// off or shutting down. `on_quit` gets the request's number (a signal's
// number, Windows' events given the numbers of their POSIX kin) and must be
// safe in a signal handler: it may touch lock-free atomics only. Where the
// system ends the process soon after such a request (closing the console,
// logging off), the request waits for quit_request_served, so the game's
// own shut-down runs and saves first.
using QuitRequest = void (*)(int number);
void install_quit_requests(QuitRequest on_quit);
// Called once the game has saved what a quit must save: a request that is
// waiting goes on, and the system may end the process.
void quit_request_served();

// Whether standard error is shown on a terminal (or a console), where a
// long piece of work may show how far it has come.
bool stderr_is_terminal();

// The program's arguments in UTF-8, its name first, kept for the program's
// life, their count in `argc`. On POSIX `argv` as it is; on Windows the
// command line as the system keeps it, in UTF-16: the C library's argv is
// in the ANSI code page, where a file named with a letter beyond it is lost.
char **program_arguments(int &argc, char **argv);

// Lets --help, --version and the warnings reach the console the program was
// started from, where a windowed program has none of its own (Windows);
// what the game prints is UTF-8 (the paths in it too), and a Windows console
// shows it so until the program ends.
void attach_parent_console();

// Gives the window its icon, where the library takes it at run time (X11);
// on Windows it is a resource of the executable. Before the window opens.
void set_window_icon();

// Opens the library's screen anew for a window of `width` x `height`, or
// with `cover` for a borderless window over the whole desktop of that size:
// never a change of the video mode, the desktop stays as the player set it.
// False when it cannot, with the library's reason in allegro_error. On X11
// the window manager is then asked for its standard fullscreen state
// (EWMH), or where no window manager runs, the window itself goes to 0, 0
// on top. On Windows the window is reshaped around the new screen, framed
// where it was or bare at its monitor's corner, and keeps the focus, the
// keyboard and the mouse through the switch.
bool open_screen(int width, int height, bool cover);
// Around the copy of a frame to the screen in several blits. On Windows
// the screen is held for all of them: DirectDraw's window is drawn to as
// each hold of its screen ends, and band by band a frame at 1920 x 1080 ran
// several times slower under Wine. On X11 each blit reaches the window by
// itself, and a hold would keep the library's event thread waiting through
// the whole copy (a window that covered the desktop from the start was at
// times never shown under openbox).
void begin_screen_copy();
void end_screen_copy();

// A key held down comes as presses one after another, with no release
// between them until it is let go: X11 otherwise reports each repeat as a
// release and a fresh press, and a held F11 would switch to fullscreen and
// back at the keyboard's repeat rate. Once the keyboard is installed.
void keep_held_keys_down();
// Whether a key that switches fullscreen (F11, Enter) is down on the
// keyboard right now, as the system sees it. A switch takes the focus away
// and back, and the library then takes every key for let go: held on, the
// key's repeats would come as fresh presses.
bool switch_key_down();
// Moves the system's own pointer to (x, y) in the window, where the library
// has put its pointer, so that the next motion goes on from there.
void place_pointer(int x, int y);

// What to save when the connection to the display is lost (the X server
// ended, or a logout dropped the display before any signal came): it runs
// once, on whichever thread met the loss, while the others may go on, so it
// saves in few and plain steps and draws nothing. Then the process ends with
// one line on standard error and exit status 1. Set once the window is open.
using DisplayLost = void (*)();
void on_display_loss(DisplayLost save);

// One request over HTTP or HTTPS, answered whole or not at all: libcurl on
// POSIX, WinHTTP on Windows. HTTPS is checked against the system's own
// certificates, always; a redirect is not followed (the answer is the
// redirect's own). It blocks for up to about `timeout_ms`.
struct HttpRequest {
  std::string method = "GET";        // "GET" or "POST"
  std::string url;                   // http:// or https://
  std::vector<std::string> headers;  // each "Name: value"
  std::string body;                  // sent with a POST
  std::string user_agent;
  int timeout_ms = 10000;
  // The longest answer's body taken: one that says it is longer is refused
  // before its body is read, and one that turns out longer once its limit +
  // 1st byte comes.
  std::size_t answer_limit = 65536;
};
struct HttpAnswer {
  int status = 0;     // the HTTP status; 0 when there was no answer
  std::string body;   // when status is not 0
  std::string error;  // when status is 0: why, in the system's or the library's words
};
HttpAnswer http_exchange(const HttpRequest &request);
