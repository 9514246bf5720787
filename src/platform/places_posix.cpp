// Where the program and the player's files are on POSIX: the executable,
// the XDG base folders, and the installed game's data.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

std::string executable_path() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  return std::string(path, static_cast<std::size_t>(n));
}

namespace {

// The XDG base folder named by `variable`, else `under_home` in $HOME; ""
// when neither is set. A relative value is to be ignored, as if unset.
std::string xdg_base(const char *variable, const char *under_home) {
  const char *xdg = std::getenv(variable);
  if (xdg && xdg[0] == '/') return xdg;
  const char *home = std::getenv("HOME");
  if (home && home[0] != '\0') return std::string(home) + under_home;
  return "";
}

}  // namespace

std::string per_user_config_path() {
  const std::string base = xdg_base("XDG_CONFIG_HOME", "/.config");
  return base.empty() ? "" : base + "/gyrovel/gyrovel.cfg";
}

std::string per_user_data_folder() {
  const std::string base = xdg_base("XDG_DATA_HOME", "/.local/share");
  return base.empty() ? "" : base + "/gyrovel";
}

bool installed_by_setup() { return false; }

bool portable_copy() { return false; }

const bool SCREENSHOTS_WITH_PLAYER_FILES = false;

const PerUserPlaces PER_USER_PLACES = {
    "$XDG_CONFIG_HOME/gyrovel/gyrovel.cfg (by default ~/.config/gyrovel/gyrovel.cfg)",
    "$XDG_DATA_HOME/gyrovel/ (by default ~/.local/share/gyrovel/)",
    "neither XDG_DATA_HOME nor HOME is set",
};

std::string installed_data_folder(const std::string &exe_folder) {
  return exe_folder + "../share/games/gyrovel/";
}
