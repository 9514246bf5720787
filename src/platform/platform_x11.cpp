// The loss of the X display, on systems whose window is an X11 one.
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/platform.h"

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
