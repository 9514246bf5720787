#pragma once
// The maths the rules compute with, and which rules a game is played by.
//
// A replay holds what the game read, not what it computed: it proves its score
// only where the computation gives the same bits. The C libraries' sin, cos
// and atan2 differ between systems (and between processors) in the last bits,
// enough to move the ship a pixel; so the rules have their own, made of
// + - * / alone, which every IEEE-754 double machine rounding to nearest
// computes the same (the top CMakeLists.txt pins the flags that could change
// them). Their error is below 0.8 ulp for sin and cos and 1.05 ulp for atan2
// within |x| < 2^20 pi/2 (1.6 million rad, far past any fall); beyond that the
// bits are still the same everywhere, only less accurate.

// Which maths a game was played by: a replay records the number, and a rule
// whose outcome can change gets a new one. Older numbers stay known, so that
// every game recorded before is played back by the maths it was played by.
constexpr int RULES_PLATFORM_MATHS = 1;  // the C library's: glibc on Linux, MinGW-w64's on Windows
constexpr int RULES_OWN_MATHS = 2;       // rules_sin, rules_cos, rules_atan2 below
constexpr int FIRST_RULES = RULES_PLATFORM_MATHS;  // the oldest this build plays
constexpr int RULES_VERSION = RULES_OWN_MATHS;     // what a game played now records

constexpr bool rules_known(int rules) { return rules >= FIRST_RULES && rules <= RULES_VERSION; }

double rules_sin(double x);
double rules_cos(double x);
// Both from one reduction: the same bits as rules_sin and rules_cos.
void rules_sincos(double x, double *s, double *c);
double rules_atan2(double y, double x);

// Why this machine's doubles would not give the rules' bits, in a few words,
// or nullptr when they do: they must round to nearest, and keep the smallest
// numbers rather than flush them to zero. Asked of the arithmetic itself, as
// well as of fegetround(), which on both C libraries reads only the x87 unit's
// mode, not the SSE2 one every double of the rules is computed in.
const char *rules_arithmetic_fault();

// The maths of the game being played, which the rules call: whoever starts a
// game (the player's, the demo, a replay played back) says which rules it is
// played by. Gives back the rules it replaces; an unknown number is taken as
// RULES_VERSION's.
int play_by_rules(int rules);
int rules_in_play();
void game_sincos(double x, double *s, double *c);
double game_atan2(double y, double x);
