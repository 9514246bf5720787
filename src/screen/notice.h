#pragma once
// The notice line: a short line at the foot of the picture ("Sound off")
// that the copy to the screen (screen/frame.h) draws over the frame.
#include <allegro.h>

// A short line at the foot of the picture ("Sound off") for NOTICE_SECONDS
// of wall time: drawn over each copy to the screen, never into back_buffer,
// so the game's frames, its screenshots and the replays never hold it.
constexpr double NOTICE_SECONDS = 2.0;
void show_notice(const char *text);
// Takes the notice down at once.
void clear_notice();
// The notice showing now, or nullptr.
const char *current_notice();
// True when the screen no longer shows what a copy would: a notice came or
// went since the last copy. A screen that stays up without frames (a pause)
// copies again then.
bool screen_out_of_date();

// For each copy to the screen: the notice showing now drawn over a copy of
// back_buffer's last NOTICE_ROWS rows into `foot` (SCREEN_WIDTH wide, that
// tall), and given back; nullptr when none is drawn, as when there is no
// `foot` or back_buffer is not the game's frame. What it gives back is what
// the screen shows, until the next copy.
const char *draw_notice(BITMAP *foot);
