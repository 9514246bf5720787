// Where the program and the player's files are on Windows: the executable,
// %APPDATA%\Gyrovel, and whether this copy is the installed one or the zip's.
#include <allegro.h>
#include <winalleg.h>

#include <cwchar>
#include <string>

#include "platform/platform.h"
#include "platform/text_windows.h"

std::string executable_path() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return "";
  path.resize(n);
  return narrow(path);
}

namespace {

// %APPDATA%\Gyrovel, or "" when the variable is not set.
std::string app_data_folder() {
  const wchar_t *app_data = _wgetenv(L"APPDATA");
  if (!app_data || app_data[0] == L'\0') return "";
  return narrow(app_data) + "\\Gyrovel";
}

}  // namespace

std::string per_user_config_path() {
  const std::string folder = app_data_folder();
  return folder.empty() ? "" : folder + "\\gyrovel.cfg";
}

std::string per_user_data_folder() { return app_data_folder(); }

bool installed_by_setup() {
  const std::string exe = executable_path();
  return !exe.empty() &&
         file_kind_of(folder_of(exe) + "\\" + INSTALLED_MARKER) == FileKind::regular;
}

bool portable_copy() { return !installed_by_setup(); }

const bool SCREENSHOTS_WITH_PLAYER_FILES = true;

// The zip's copy keeps its files beside the program, or in a folder of its
// own under Portable\ (storage/paths.h).
const PerUserPlaces PER_USER_PLACES = {
    "%APPDATA%\\Gyrovel\\gyrovel.cfg (the zip's copy: gyrovel.cfg in a folder of\n"
    "  its own under %APPDATA%\\Gyrovel\\Portable\\)",
    "%APPDATA%\\Gyrovel\\ (the zip's copy: beside gyrovel.exe, or where that\n"
    "  folder cannot be written, in its own under %APPDATA%\\Gyrovel\\Portable\\)",
    "APPDATA is not set",
};

std::string installed_data_folder(const std::string &) { return ""; }
