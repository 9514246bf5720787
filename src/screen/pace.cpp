#include "screen/pace.h"

#include <cmath>

#include "base/clock.h"
#include "storage/settings.h"

namespace {

// Frame n of a schedule is due to begin at schedule_start + n / fps:
// counted from one start, the whole-millisecond rests never add up to a drift.
int schedule_fps = 0;  // 0: no schedule yet
double schedule_start = 0.0;
long frames_shown = 0;  // of the schedule, the frame that began it being 0

}  // namespace

void pace_frame() {
  const int fps = settings.fps;
  if (fps <= 0) {
    schedule_fps = 0;
    return;
  }
  const double now = pace_seconds();
  const double period = 1.0 / fps;
  ++frames_shown;
  double due = schedule_start + (frames_shown + 1) * period;  // the next frame's start
  // Behind by more than a frame, or far ahead (a new rate, a clock set
  // back): the frame just shown starts a new schedule.
  if (fps != schedule_fps || now - due > period || due - now > 2.0 * period) {
    schedule_fps = fps;
    schedule_start = now;
    frames_shown = 0;
    due = now + period;
  }
  // A frame less than one behind runs at once and catches up.
  const double wait_ms = std::ceil((due - now) * 1000.0 - 1e-6);
  if (wait_ms > 0.0) rest_ms(static_cast<unsigned>(wait_ms));
}
