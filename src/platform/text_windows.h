#pragma once
// What every Windows file of the platform shares: paths and messages are
// UTF-8 in the game and wide (UTF-16) in every call made to the system, so
// any folder name works.
#include <allegro.h>
#include <winalleg.h>

#include <string>

std::wstring wide(const std::string &text);
std::string narrow(const std::wstring &text);
// The system's own words for the last error, on one line.
std::string last_error_text();
