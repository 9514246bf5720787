#include "storage/paths.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/ascii.h"
#include "platform/platform.h"
#include "storage/text_encoding.h"

std::string executable_folder() {
  const std::string exe = executable_path();
  std::size_t end = exe.size();
  while (end > 0 && !is_path_separator(exe[end - 1])) --end;
  return exe.substr(0, end);
}

bool config_writable(const std::string &path) {
  const FileKind kind = file_kind_of(path);
  if (kind != FileKind::missing && kind != FileKind::unknown) {
    if (kind != FileKind::regular) return true;
    if (!has_write_permission(path)) return false;
  }
  // Saving writes a new file beside the old one and moves it over.
  const std::string folder = folder_of(path);
  return has_write_permission(folder);
}

namespace {

// A file the game cannot decode is left as it is, as one it may not write.
bool encoding_readable(const std::string &path) {
  if (file_kind_of(path) != FileKind::regular) return true;
  std::string bytes;
  std::string text;
  std::string error;
  TextEncoding encoding;
  // One too large to read is no place for the record either.
  switch (read_regular_file(path, MAX_CONFIG_BYTES, bytes, error)) {
    case FileRead::read: return decode_text(bytes, text, encoding, error);
    case FileRead::too_long: return false;
    case FileRead::failed: break;
  }
  return true;
}

// The per-user data folder's subfolder for portable copies' own folders.
constexpr const char *PORTABLE_FOLDER = "Portable";
constexpr std::size_t COPY_NAME_BYTES = 32;  // of the folder's own name, at most

// The folder as Windows tells one from another: its ASCII letters in any
// case, either separator, or several in a row, a trailing one or none.
std::string folder_key(const std::string &folder) {
  std::string key;
  for (char c : folder) {
    if (is_path_separator(c)) {
      if (!key.empty() && key.back() == '/') continue;
      c = '/';
    }
    key += ascii_lower(c);
  }
  if (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

// FNV-1a.
std::uint32_t hash_of(const std::string &bytes) {
  std::uint32_t hash = 2166136261u;
  for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

// The last name of a folder_key, cut short at a whole character.
std::string folder_name(const std::string &key) {
  const std::size_t begin = key.rfind('/') == std::string::npos ? 0 : key.rfind('/') + 1;
  // "c:" is a drive, not a name.
  if (key.size() - begin == 2 && key[begin + 1] == ':') return "";
  std::size_t size = std::min(key.size() - begin, COPY_NAME_BYTES);
  while (size > 0 && begin + size < key.size() && (key[begin + size] & 0xc0) == 0x80) --size;
  return key.substr(begin, size);
}

std::string without_separator(const std::string &folder) {
  std::size_t end = folder.size();
  while (end > 1 && is_path_separator(folder[end - 1])) --end;
  return folder.substr(0, end);
}

}  // namespace

GameCopy this_copy() { return GameCopy{executable_folder(), portable_copy()}; }

std::string per_copy_folder(const GameCopy &copy) {
  const std::string base = per_user_data_folder();
  if (base.empty() || copy.folder.empty()) return "";
  const std::string key = folder_key(copy.folder);
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(hash_of(key)));
  const std::string name = folder_name(key);
  return base + PATH_SEPARATOR + PORTABLE_FOLDER + PATH_SEPARATOR + name +
         (name.empty() ? "" : "-") + hash;
}

namespace {

// The folder of a copy's replays and table, and whether it is the copy's own.
std::string data_folder_of(const GameCopy &copy, bool &own_folder) {
  own_folder = false;
  if (!copy.portable) return per_user_data_folder();
  const std::string folder = without_separator(copy.folder);
  own_folder = !folder.empty() && has_write_permission(folder);
  return own_folder ? folder : per_copy_folder(copy);
}

// The per-user file's name, in the copy's own folder there; "" without one.
std::string own_config_of(const GameCopy &copy) {
  const std::string folder = per_copy_folder(copy);
  const std::string per_user = per_user_config_path();
  std::size_t name = per_user.size();
  while (name > 0 && !is_path_separator(per_user[name - 1])) --name;
  if (folder.empty() || name == per_user.size()) return "";
  return folder + PATH_SEPARATOR + per_user.substr(name);
}

}  // namespace

PlayerPlaces player_places(const GameCopy &copy, const std::string &library) {
  PlayerPlaces places;
  bool own_folder = false;
  places.data = data_folder_of(copy, own_folder);
  const bool writable = config_writable(library);
  const bool usable = writable && encoding_readable(library);
  if (!copy.portable) {
    // An installed copy keeps the player's records with the player, though
    // its own folder (under the player's profile) could hold them.
    places.config = !installed_by_setup() && usable ? library : per_user_config_path();
  } else if (const std::string own = own_config_of(copy); !usable && !own.empty()) {
    places.config = own;
    if (!own_folder) {
      places.moved = without_separator(copy.folder) +
                     " cannot be written: this copy keeps its record and settings in " +
                     places.config + ", its replays and table beside it";
    } else if (!writable) {
      // A file the game cannot read says so when it is read, and where the record goes.
      places.moved = library + " cannot be written: this copy keeps its record and settings in " +
                     places.config;
    }
  } else if (!own_folder && !places.data.empty()) {
    places.moved = without_separator(copy.folder) +
                   " cannot be written: this copy keeps its replays and table in " + places.data;
  }
  if (places.config.empty()) places.config = library;  // nowhere better: the save will say why
  places.screenshot = SCREENSHOTS_WITH_PLAYER_FILES && !places.data.empty()
                          ? places.data + PATH_SEPARATOR + SCREENSHOT_NAME
                          : SCREENSHOT_NAME;
  return places;
}

std::string game_config_place(const std::string &library) {
  return player_places(this_copy(), library).config;
}

std::string game_config_path(const std::string &library) {
  const std::string place = game_config_place(library);
  if (place != library) make_folders(folder_of(place));
  return place;
}

std::string player_data_folder() {
  bool own_folder = false;
  return data_folder_of(this_copy(), own_folder);
}

std::vector<std::string> datafile_places(const std::string &exe_folder) {
  std::vector<std::string> places;
  if (!exe_folder.empty()) {
    places.push_back(exe_folder + DATAFILE_NAME);
    const std::string installed = installed_data_folder(exe_folder);
    if (!installed.empty()) places.push_back(installed + DATAFILE_NAME);
  }
  places.push_back(DATAFILE_NAME);
  return places;
}

std::string first_existing(const std::vector<std::string> &places) {
  for (const std::string &place : places) {
    if (file_kind_of(place) != FileKind::missing) return place;
  }
  return "";
}
