#pragma once
// The record (the high score): the one place it is read from the files that
// keep it and saved back to them, with the score of the game in progress
// that may beat it. Both stay the plain integers the game has always had:
// the game's end raises hiscore to score, the top line shows both, and a
// game that is not the player's puts them back as it found them
// (play/sandbox.h).
#include <cstdio>
#include <string>

extern int score;
extern int hiscore;

// The record kept in `file`, the one it is saved to (config_file.h's
// hiscore_path), and in `left_behind`, the library's own file when the
// game's section moved to a per-user one (read_only_config_path; "" when
// none): the larger of the two, 0 where neither holds one. A file that
// cannot be read counts as none and, with `tell`, says why there in one
// line; the file left behind names the one the record is kept in.
int read_record(const std::string &file, const std::string &left_behind, std::FILE *tell);
// The record as a run that plays would read it, for --scores: from this
// copy's own file and the library's, without making either, and without a
// word for one that cannot be read (that run would say it).
int saved_record();

// Saves hiscore where hiscore_path says (nowhere when it is empty), keeping
// a higher one already saved there, with the settings switched by a key
// (settings.h's remembered ones). A save that fails says so on standard
// error in one line, once for a record that fails again for the same
// reason (the game's end and the quit after it try the same one), and the
// game goes on.
void store_hiscore();
