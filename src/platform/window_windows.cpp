// The window on Windows: the screen opened anew for a window's inside or
// the whole desktop, the copy to it, the pointer and the keys that switch.
#include <allegro.h>
#include <winalleg.h>

#include <atomic>

#include "platform/platform.h"
#include "platform/window_windows.h"

namespace {

// How far beyond the desktop's top left a window out of sight is put.
constexpr int UNSEEN_MARGIN = 64;

// While the library's first screen opens, its window stays out of sight:
// the library makes it the screen's size in the middle of the desktop, and
// it shows first in its own shape. Under Wine a window that covered the
// desktop there first, with no window manager, at times never got the
// focus, and the game waited for it. Only the first: a window moved off
// the desktop is unmapped and loses the focus. Set on the game's thread;
// the window's messages come on the library's.
std::atomic<bool> opening_unseen{false};

EndOfSession end_of_session = nullptr;

// The window's messages, looked at before the library's own handling: the
// first screen's moves, kept out of sight, and the end of the session.
int on_window_message(HWND, UINT message, WPARAM wparam, LPARAM lparam, int *result) {
  if (message == WM_WINDOWPOSCHANGING && opening_unseen) {
    auto *place = reinterpret_cast<WINDOWPOS *>(lparam);
    if (!(place->flags & SWP_NOMOVE)) {
      place->x = GetSystemMetrics(SM_XVIRTUALSCREEN) - place->cx - UNSEEN_MARGIN;
      place->y = GetSystemMetrics(SM_YVIRTUALSCREEN) - place->cy - UNSEEN_MARGIN;
    }
    return 1;  // on to the library's own handling
  }
  if (message != WM_ENDSESSION || !wparam || !end_of_session) return 1;  // the library's, as ever
  end_of_session();
  *result = 0;
  return 0;
}

}  // namespace

void answer_end_of_session(EndOfSession answer) {
  end_of_session = answer;
  win_set_msg_pre_proc(on_window_message);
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
