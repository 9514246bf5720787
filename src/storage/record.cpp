#include "storage/record.h"

#include <algorithm>

#include "storage/config_file.h"
#include "storage/paths.h"
#include "storage/settings.h"

int score = 0;
int hiscore = 0;

int read_record(const std::string &file, const std::string &left_behind, std::FILE *tell) {
  int record = 0;
  for (const std::string &path : {left_behind, file}) {
    if (path.empty()) continue;
    std::string why;
    // Moved to a per-user file, the record starts from the one left behind.
    record = std::max(record, read_hiscore(path, why));
    if (why.empty() || !tell) continue;
    // The file left behind is left as it is: the player reads where the record went.
    if (path == left_behind) why += "; the record is kept in " + file;
    std::fprintf(tell, "gyrovel: cannot read the high score from %s: %s\n", path.c_str(),
                 why.c_str());
  }
  return record;
}

int saved_record() {
  const std::string library = library_config_path();
  const std::string own = game_config_place(library);
  return read_record(own, own == library ? "" : library, nullptr);
}

void store_hiscore() {
  if (hiscore_path.empty()) return;
  // The last record that could not be saved, and why: the save at quit tries
  // a game's record again, and says nothing new when it fails again the same way.
  static int unsaved = -1;
  static std::string unsaved_why;
  const int record = hiscore;
  // The settings switched with a key (F11, M) are saved with the record,
  // and a failure is told once for each reason, as the record's is.
  static std::string settings_unsaved_why;
  std::string settings_why;
  const bool settings_saved = save_remembered_settings(hiscore_path, settings_why);
  const bool tell_settings = !settings_saved && settings_why != settings_unsaved_why;
  settings_unsaved_why = settings_saved ? "" : settings_why;
  std::string why;
  const bool saved = save_hiscore(hiscore_path, hiscore, why);
  const bool tell_record = !saved && (record != unsaved || why != unsaved_why);
  unsaved = saved ? -1 : record;
  unsaved_why = saved ? "" : why;
  // One reason for both (another copy of the game held the folder) is one line.
  if (tell_settings && tell_record && settings_why == why) {
    std::fprintf(stderr, "gyrovel: cannot save the settings and the high score to %s: %s\n",
                 hiscore_path.c_str(), why.c_str());
    return;
  }
  if (tell_settings)
    std::fprintf(stderr, "gyrovel: cannot save the settings to %s: %s\n", hiscore_path.c_str(),
                 settings_why.c_str());
  if (tell_record)
    std::fprintf(stderr, "gyrovel: cannot save the high score to %s: %s\n", hiscore_path.c_str(),
                 why.c_str());
}
