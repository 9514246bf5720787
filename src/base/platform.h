#pragma once
// The services that differ between a POSIX system and Windows.
// platform_posix.cpp and platform_windows.cpp each answer all of it; the
// build compiles one.

// Whether the process `pid` is still running (false when it has ended or the
// system says nothing of it).
bool process_alive(long pid);
