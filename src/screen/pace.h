#pragma once
// The pace of frames: each frame's wait for its time, kept on pace_seconds,
// the clock that no replay plays back: a recorded game is paced by the
// machine that shows it, not by the one that recorded it.

// Sleeps until the next frame is due at settings.fps frames a second; with
// fps 0 it returns at once. A schedule that has fallen more than a frame
// behind starts again from now, so a late frame brings no burst after it.
void pace_frame();
