#include "base/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "base/resources.h"

std::string executable_folder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string exe(path, static_cast<std::size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1);
}

std::vector<std::string> datafile_places(const std::string &exe_folder) {
  std::vector<std::string> places{DATAFILE_NAME};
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
