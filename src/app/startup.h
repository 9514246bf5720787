#pragma once
// The two ends of a run: start-up and shut-down.

// Brings up the library, the window, the devices and the resources; on
// failure it reports why and returns false, having written nothing.
bool start_up();
void shut_down();
// The message on standard error and, once the library is up, in its box.
void report_failure(const char *what);
