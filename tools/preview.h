// A look at the packed art as the game will show it: loads the datafile the
// way the game does (16-bit, palette first) and draws sample screens.
#pragma once

#include <string>

namespace gen {

// Writes menu_hud.bmp, play.bmp and zoom.bmp into out_dir; returns a
// process exit status.
int run_preview(const std::string &datafile, const std::string &out_dir);

}  // namespace gen
