#pragma once
// The screen every layer draws on, that the art is drawn for and that the
// tests measure, and the one value of pi. Free of the graphics library, so
// the art generator reads it too.

constexpr int SCREEN_WIDTH = 640;   // px
constexpr int SCREEN_HEIGHT = 480;  // px
// The first pivot of a game, the pivot after a lost life, and where the
// intro, the banners and the credits are centred.
constexpr int CENTRE_X = SCREEN_WIDTH / 2;
constexpr int CENTRE_Y = SCREEN_HEIGHT / 2;

constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2.0 * PI;
