#pragma once
// The services that differ between a POSIX system and Windows.
// platform_posix.cpp and platform_windows.cpp each answer all of it; the
// build compiles one.

// Whether the process `pid` is still running (false when it has ended or the
// system says nothing of it).
bool process_alive(long pid);

// What to save when the connection to the display is lost (the X server
// ended, or a logout dropped the display before any signal came): it runs
// once, on whichever thread met the loss, while the others may go on, so it
// saves in few and plain steps and draws nothing. Then the process ends with
// one line on standard error and exit status 1. Set once the window is open.
using DisplayLost = void (*)();
void on_display_loss(DisplayLost save);
