// The window's icon, the loss of the X display, fullscreen and the pointer,
// on systems whose window is an X11 one: the library's own connection and
// windows (xalleg.h), taken under its lock, since its input thread uses them
// too.
#include <allegro.h>
#include <xalleg.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "gyrovel_icon.xpm"
#include "platform/platform.h"

// Exported by the library for X11 builds but not declared in its headers.
extern "C" void *allegro_icon;

namespace {

std::atomic<DisplayLost> save_on_loss{nullptr};
std::atomic<bool> lost{false};

// Xlib's own handler prints its words and calls exit(), whose handlers
// would shut the library down over a connection that is gone, and nothing
// of the game's is saved. This one must not return either.
int on_io_error(Display *display) {
  // Another thread meeting the loss meanwhile waits for the first to end
  // the process.
  if (lost.exchange(true)) {
    for (;;) pause();
  }
  if (const DisplayLost save = save_on_loss) save();
  std::fprintf(stderr, "gyrovel: lost the connection to the X display %s; the game ends\n",
               DisplayString(display));
  std::fflush(stderr);
  _exit(1);
}

}  // namespace

void on_display_loss(DisplayLost save) {
  save_on_loss = save;
  XSetIOErrorHandler(on_io_error);
}

namespace {

// A window manager that follows the EWMH conventions says so on the root
// window. Without one, nothing would act on a request for a state.
bool window_manager_running(Display *display, Window root) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char *data = nullptr;
  const bool found = XGetWindowProperty(display, root, check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data) == Success &&
                     type == XA_WINDOW && count == 1;
  if (data) XFree(data);
  return found;
}

}  // namespace

namespace {

// The window manager's state of the window, asked for as the convention
// asks of a mapped window: a client message to the root window.
void ask_fullscreen_state(Display *display, Window root, Window window, bool on) {
  constexpr long REMOVE = 0;
  constexpr long ADD = 1;
  constexpr long FROM_APPLICATION = 1;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = on ? ADD : REMOVE;
  event.xclient.data.l[1] =
      static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
  event.xclient.data.l[2] = 0;
  event.xclient.data.l[3] = FROM_APPLICATION;
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// A window that covered the screen gives up the window manager's
// fullscreen state before the library opens it at a window's size.
void leave_fullscreen_state() {
  XLOCK();
  Display *display = _xwin.display;
  if (display && _xwin.wm_window != None) {
    const Window root = DefaultRootWindow(display);
    if (window_manager_running(display, root))
      ask_fullscreen_state(display, root, _xwin.wm_window, false);
    XFlush(display);
  }
  XUNLOCK();
}

void cover_desktop(int width, int height) {
  XLOCK();
  Display *display = _xwin.display;
  const Window window = _xwin.wm_window;
  if (display && window != None) {
    const Window root = DefaultRootWindow(display);
    if (window_manager_running(display, root)) {
      ask_fullscreen_state(display, root, window, true);
    } else {
      XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(width),
                        static_cast<unsigned>(height));
      XRaiseWindow(display, window);
    }
    XFlush(display);
  }
  XUNLOCK();
}

}  // namespace

bool open_screen(int width, int height, bool cover) {
  if (!cover) leave_fullscreen_state();
  if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, width, height, 0, 0) != 0) return false;
  if (cover) cover_desktop(width, height);
  return true;
}

void begin_screen_copy() {}
void end_screen_copy() {}

void place_pointer(int x, int y) {
  XLOCK();
  if (_xwin.display && _xwin.window != None) {
    XWarpPointer(_xwin.display, None, _xwin.window, 0, 0, 0, 0, x, y);
    XFlush(_xwin.display);
  }
  XUNLOCK();
}

void keep_held_keys_down() {
  XLOCK();
  if (_xwin.display) XkbSetDetectableAutoRepeat(_xwin.display, True, nullptr);
  XUNLOCK();
}

bool switch_key_down() {
  bool down = false;
  XLOCK();
  if (_xwin.display) {
    char keys[32] = {};
    XQueryKeymap(_xwin.display, keys);
    for (const KeySym sym : {XK_F11, XK_Return, XK_KP_Enter}) {
      const KeyCode code = XKeysymToKeycode(_xwin.display, sym);
      if (code != 0 && (keys[code / 8] & (1 << (code % 8)))) down = true;
    }
  }
  XUNLOCK();
  return down;
}

void set_window_icon() { allegro_icon = const_cast<char **>(gyrovel_icon); }
