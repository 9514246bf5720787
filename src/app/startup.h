#pragma once
// The two ends of a run: start-up and shut-down.

// Brings up the library, the window, the devices and the resources; on
// failure it reports why and returns false, having written nothing.
bool start_up();
void shut_down();
// The library without a display, a memory bitmap for the screen and the
// resources: what playing a recording back needs. It writes nothing.
bool start_headless();
void shut_down_headless();
// 0, or after a quit that a signal asked for, 128 + the signal's number: what
// a shell reports for a program the signal ended.
int exit_status();
// The message on standard error and, once the library is up, in its box.
void report_failure(const char *what);
