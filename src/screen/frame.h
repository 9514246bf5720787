#pragma once
// The end of every frame of the menu, of play and of an ending.
#include <allegro.h>

// Makes what the copy to a window `scale` times the game's size needs, once,
// when the window has opened (and again at each switch to or from
// fullscreen), and sets window_scale and the picture's place on the screen
// (`left`, `top`): nothing is allocated per frame. False when there is not
// the memory for it.
bool start_scaled_frames(int scale, int left = 0, int top = 0);
// Back to a window of the game's own size.
void stop_scaled_frames();

// Enlarges `count` rows of `from`, from row `first` on, into the top of `to`,
// each pixel a square of `scale` pixels a side (nearest neighbour: no blur);
// `to` is at least that large.
void enlarge_rows(BITMAP *from, int first, int count, BITMAP *to, int scale);

// Copies the finished back_buffer to the screen, then waits for the next
// frame's time. It answers no key: the loop that runs the frames answers
// the window and sound keys itself, once a frame (screen/display.h).
void present_frame();
// The copy alone, for a frame after which the game stops (a pause): what
// stops it must show at once, not a frame's wait later.
void show_frame();

// The first of present_frame's two steps, the second being the wait for the
// next frame's time (screen/pace.h). The copy, enlarged window_scale times,
// alone serves a screen that stays up without frames: the pause, a level's
// intro, the credits.
void copy_to_screen();

// Tests listen here, after each copy of a frame; the game never sets it.
extern void (*frame_observer)();
