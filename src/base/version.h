#pragma once
// Which program this is: its name in its messages and its version, which
// --version prints and every replay and line of the table of best games
// records, so that a game is only played back by the build that made it.

constexpr const char *PROGRAM_NAME = "gyrovel";

extern const char GAME_VERSION[];
