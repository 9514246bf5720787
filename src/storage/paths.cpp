#include "storage/paths.h"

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

}  // namespace

std::string game_config_place(const std::string &library) {
  // An installed copy keeps the player's records with the player, though
  // its own folder (under the player's profile) could hold them.
  if (!installed_by_setup() && config_writable(library) && encoding_readable(library))
    return library;
  const std::string own = per_user_config_path();
  return own.empty() ? library : own;  // nowhere better: the save will say why it failed
}

std::string game_config_path(const std::string &library) {
  const std::string place = game_config_place(library);
  if (place != library) make_folders(folder_of(place));
  return place;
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
