// The X11 window icon, written as an XPM C array the game compiles in.
#pragma once

#include <string>

#include "raster.h"

namespace gen {

// Writes `static const char *<name>[]` for the picture; pixels below half
// coverage are left transparent ("None").
bool write_xpm(const std::string &path, const std::string &name, const Canvas &picture);

}  // namespace gen
