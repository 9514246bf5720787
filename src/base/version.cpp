#include "base/version.h"

#ifndef GYROVEL_VERSION
#error "GYROVEL_VERSION comes from the project's version in the top CMakeLists.txt"
#endif

const char GAME_VERSION[] = GYROVEL_VERSION;
