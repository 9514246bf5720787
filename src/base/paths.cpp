/*
 * Works out where the datafile can be read from and where the configuration can be saved, by
 * asking the system about paths and permissions. For the datafile, the executable's folder feeds a
 * list of candidates and the first that exists wins. For the configuration, the library's own file
 * is preferred and the per-user one is the fallback. A location that cannot be told is an empty
 * string, tested before a path is built on it.
 */
#include "base/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/resources.h"

std::string executable_folder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  // readlink adds no terminating zero, so the string takes its length from the returned count.
  std::string exe(path, static_cast<std::size_t>(n));
  // The cut falls after the last slash and keeps it: /opt/g/gyrovel gives /opt/g/.
  return exe.substr(0, exe.rfind('/') + 1);
}

std::string folder_of(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool has_write_permission(const std::string &path, const struct stat &st) {
  constexpr mode_t ANY_WRITE_BIT = S_IWUSR | S_IWGRP | S_IWOTH;
  return (st.st_mode & ANY_WRITE_BIT) != 0 && access(path.c_str(), W_OK) == 0;
}

std::string per_user_config_path() {
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative value is to be ignored, as if unset.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/gyrovel/gyrovel.cfg";
  const char *home = std::getenv("HOME");
  if (home && home[0] != '\0') return std::string(home) + "/.config/gyrovel/gyrovel.cfg";
  return "";
}

std::string per_user_data_folder() {
  const char *xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/gyrovel";
  const char *home = std::getenv("HOME");
  if (home && home[0] != '\0') return std::string(home) + "/.local/share/gyrovel";
  return "";
}

bool make_folders(const std::string &folder) {
  // Starting at 1 keeps a leading slash from giving an empty part. The end of the string counts as
  // a slash: /a/b makes /a at i = 2, then /a/b at i = 4.
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '/') continue;
    const std::string part = folder.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool config_writable(const std::string &path) {
  struct stat st {};
  // When stat fails, as for a file not made yet, the folder alone decides.
  if (stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return true;
    if (!has_write_permission(path, st)) return false;
  }
  // Saving writes a new file beside the old one and renames it over.
  const std::string folder = folder_of(path);
  struct stat dir {};
  return stat(folder.c_str(), &dir) == 0 && has_write_permission(folder, dir);
}

std::string game_config_path(const std::string &library) {
  if (config_writable(library)) return library;
  const std::string own = per_user_config_path();
  if (own.empty()) return library;  // nowhere better: the save will say why it failed
  make_folders(folder_of(own));
  return own;
}

std::vector<std::string> datafile_places(const std::string &exe_folder) {
  std::vector<std::string> places{DATAFILE_NAME};
  // With an empty folder these would become paths relative to the working directory, so they are
  // left out.
  if (!exe_folder.empty()) {
    places.push_back(exe_folder + "../share/games/gyrovel/" + DATAFILE_NAME);
    places.push_back(exe_folder + DATAFILE_NAME);
  }
  return places;
}

std::string first_existing(const std::vector<std::string> &places) {
  for (const std::string &place : places) {
    struct stat st {};
    if (stat(place.c_str(), &st) == 0) return place;
  }
  return "";
}
