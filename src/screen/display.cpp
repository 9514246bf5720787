#include "screen/display.h"

#include <cstdio>
#include <cstdlib>

#include <allegro.h>

#include "assets/resources.h"
#include "base/clock.h"
#include "base/geometry.h"
#include "base/input.h"
#include "base/sound.h"
#include "base/window_scale.h"
#include "platform/platform.h"
#include "screen/frame.h"
#include "screen/notice.h"
#include "storage/settings.h"

namespace {

NoWindowLeft save_when_no_window = nullptr;

bool fullscreen = false;
// The key of the last switch may still be down: until it is let go, what
// comes of it is its repeats, no new switch.
bool switch_key_held = false;
// The scale of the window, kept through fullscreen for the way back.
int windowed_scale = 1;

ScreenOpener opener = open_screen;
int scripted_width = 0;  // of the desktop, while a test's opener stands in
int scripted_height = 0;

void desktop_size(int &width, int &height) {
  if (opener != open_screen) {
    width = scripted_width;
    height = scripted_height;
  } else if (get_desktop_resolution(&width, &height) != 0) {
    width = height = 0;
  }
}

// Opens `mode` and lays the picture out on it.
bool open_mode(const DisplayMode &mode) {
  if (!opener(mode.width, mode.height, mode.fullscreen)) return false;
  install_focus_handler();
  fullscreen = mode.fullscreen;
  return start_scaled_frames(mode.picture_scale, mode.left, mode.top);
}

// A window at `first` or, failing that, the largest smaller one that opens.
int open_window(int first) {
  return open_largest_window(first, [](int width, int) {
    const int scale = width / SCREEN_WIDTH;
    return open_mode(plan_display(false, scale, 0, 0));
  });
}

bool open_fullscreen() {
  int width = 0;
  int height = 0;
  desktop_size(width, height);
  const DisplayMode mode = plan_display(true, windowed_scale, width, height);
  return mode.fullscreen && open_mode(mode);
}

}  // namespace

DisplayMode plan_display(bool full, int scale, int desktop_width, int desktop_height) {
  // A desktop of unknown size, or smaller than the game, has no room for it.
  if (full && desktop_width >= SCREEN_WIDTH && desktop_height >= SCREEN_HEIGHT) {
    const int picture = fullscreen_scale(desktop_width, desktop_height);
    return DisplayMode{true,
                       scale,
                       desktop_width,
                       desktop_height,
                       picture,
                       (desktop_width - picture * SCREEN_WIDTH) / 2,
                       (desktop_height - picture * SCREEN_HEIGHT) / 2};
  }
  return DisplayMode{false, scale, scale * SCREEN_WIDTH, scale * SCREEN_HEIGHT, scale, 0, 0};
}

bool open_display() {
  int first = settings.scale;
  if (first == AUTO_SCALE) {
    int width = 0;
    int height = 0;
    desktop_size(width, height);
    first = auto_scale(width, height);
  }
  windowed_scale = first;
  if (settings.fullscreen && open_fullscreen()) return true;
  if (settings.fullscreen)
    std::fprintf(stderr, "gyrovel: cannot cover the screen (%s), opening a window\n",
                 allegro_error);
  const int scale = open_window(first);
  // Asked for in so many words, a smaller window deserves a word why.
  if (scale != 0 && scale < settings.scale)
    std::fprintf(stderr, "gyrovel: cannot open the window at scale %d, opened it at %d\n",
                 settings.scale, scale);
  if (scale != 0) windowed_scale = scale;
  return scale != 0;
}

bool is_fullscreen() { return fullscreen; }

bool switch_fullscreen() {
  // The switch is no time of any game: its deadlines and motions, the
  // replay's pace and a waiting screen's end all go on as if it took none.
  pause_clock();
  const Pointer at =
      window_to_game(Pointer{mouse_x, mouse_y, 0}, window_scale, picture_left, picture_top);
  const bool was_fullscreen = fullscreen;
  // The window may come back smaller, where the desktop has shrunk meanwhile.
  const bool switched = was_fullscreen ? open_window(windowed_scale) != 0 : open_fullscreen();
  if (!switched) {
    std::fprintf(stderr, "gyrovel: cannot switch %s (%s)\n",
                 was_fullscreen ? "to a window" : "to fullscreen", allegro_error);
    // The screen as it was, or any window at all: the game must have one.
    const bool back = was_fullscreen ? open_fullscreen() : open_window(windowed_scale) != 0;
    if (!back && open_window(windowed_scale) == 0) {
      std::fprintf(stderr, "gyrovel: no window can be opened any more; the game ends\n");
      if (save_when_no_window) save_when_no_window();
      std::exit(1);
    }
  }
  if (switched) {
    remember_setting(&Settings::fullscreen, fullscreen ? 1 : 0);
    show_notice(fullscreen ? "Fullscreen: F11 for a window" : "Window: F11 for fullscreen");
  }
  // The pointer stays on the game pixel it was on.
  const Pointer back_at = game_to_window(at, window_scale, picture_left, picture_top);
  position_mouse(back_at.x, back_at.y);
  place_pointer(back_at.x, back_at.y);
  // The window's unmapping and mapping again came as a loss of the focus:
  // no reason for the game to pause.
  focus_lost = false;
  copy_to_screen();
  resume_clock();
  return switched;
}

void switch_mute() {
  const bool muted = !sound_muted();
  const int volume = sound_volume();
  set_sound_level(volume, muted);
  remember_setting(&Settings::mute, muted ? 1 : 0);
  if (muted) {
    stop_sounds();
    show_notice("Sound off");
  } else if (volume < MAX_VOLUME) {
    char text[32];
    std::snprintf(text, sizeof text, "Sound on, volume %d", volume);
    show_notice(text);
  } else {
    show_notice("Sound on");
  }
}

void answer_controls() { answer_controls_but(0); }

void answer_controls_but(unsigned ignored) {
  unsigned controls = take_controls() & ~ignored;
  if (switch_key_held) {
    switch_key_held = switch_key_down();
    if (switch_key_held) controls &= ~static_cast<unsigned>(CONTROL_FULLSCREEN);
  }
  if (controls & CONTROL_FULLSCREEN) {
    switch_fullscreen();
    switch_key_held = true;
  }
  if (controls & CONTROL_MUTE) switch_mute();
  if (controls || screen_out_of_date()) copy_to_screen();
}

void set_screen_opener(ScreenOpener open, int desktop_width, int desktop_height) {
  opener = open ? open : open_screen;
  scripted_width = desktop_width;
  scripted_height = desktop_height;
}

void on_no_window_left(NoWindowLeft save) { save_when_no_window = save; }
