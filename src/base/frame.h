#pragma once
// The end of every frame of the menu, of play and of an ending.
#include <allegro.h>

// Makes what the copy to a window `scale` times the game's size needs, once,
// when the window has opened, and sets window_scale: nothing is allocated
// per frame. False when there is not the memory for it.
bool start_scaled_frames(int scale);
// Back to a window of the game's own size.
void stop_scaled_frames();

// Enlarges `count` rows of `from`, from row `first` on, into the top of `to`,
// each pixel a square of `scale` pixels a side (nearest neighbour: no blur);
// `to` is at least that large.
void enlarge_rows(BITMAP *from, int first, int count, BITMAP *to, int scale);

// Copies the finished back_buffer to the screen, enlarged window_scale times.
// The still screens (a level's intro, the credits) end with this alone.
void copy_to_screen();

// The end of a frame: the copy to the screen.
void present_frame();
