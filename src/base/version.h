#pragma once
// Which program this is: its name in its messages and its version, which
// --version prints and every replay and line of the table of best games
// records, for information: which builds play a game back is the rules'
// number's to say (base/rules_math.h), not the version's.

constexpr const char *PROGRAM_NAME = "gyrovel";

extern const char GAME_VERSION[];
