#pragma once
// The end of every frame of the menu, of play and of an ending.

// Copies the finished back_buffer to the screen, then waits for the next
// frame's time.
void present_frame();

// The two steps of present_frame. The copy alone serves a screen that
// stays up without frames, such as the pause.
void copy_to_screen();
// Sleeps until the next frame is due at settings.fps frames a second; with
// fps 0 it returns at once. A schedule that has fallen more than a frame
// behind starts again from now, so a late frame brings no burst after it.
void pace_frame();

// Tests listen here, after each copy of a frame; the game never sets it.
extern void (*frame_observer)();
