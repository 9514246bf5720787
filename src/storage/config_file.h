#pragma once
// The configuration file the high score is kept in: the library's own
// allegro.cfg, which the player may have edited by hand and which other
// programs may share. The game changes only its own line in it, and every
// save replaces the file whole or not at all.
#include <string>

#include "storage/text_encoding.h"

// The section that holds the game's settings and its high score.
constexpr const char *CONFIG_SECTION = "Gyrovel";
constexpr const char *CONFIG_HISCORE = "hiscore";

// Where the high score is read from and saved to; empty: nowhere (as in the
// headless tests, which must never write a real configuration file).
extern std::string hiscore_path;
// The library's own file, when the game's section has moved to a per-user
// file because the library's cannot be written: still read, for the high
// score and the settings it may hold, never written. Empty otherwise.
extern std::string read_only_config_path;

// The file the library reads its own settings from, found the way it finds
// it: beside the executable, in the folder $ALLEGRO names or in the per-user
// and system places; beside the executable when there is none yet.
std::string library_config_path();

// Makes the library's own configuration writes go nowhere: it would rewrite
// the whole file, in place. Its reading is untouched, so its settings work.
void keep_library_from_writing_config();

// How every line of the game's section reads, the record's and the
// settings' alike: the number its value starts with, a sign and decimal
// digits, with whatever follows ignored, as the library reads a number of
// its own ("5 # my best" is 5, "60abc" is 60, "0.5" is 0). Always decimal,
// as the game writes it (the library would take "010" as 8); one beyond what
// an int holds is the most (or least) one does, never less than the line
// says. False when the value starts with no digit ("fast", "# off", "").
bool number_of_value(const char *value, int &number);

// The number on the first `hiscore` line of a "Gyrovel" section of `text`,
// read as number_of_value reads one, or 0 when there is none or it is below
// 0. Lines are split as the library splits them, so that a line the game
// writes is the line the library reads: up to a NUL, the first word is a
// key ("mute 1" needs no '='), or a section in brackets ("[Gyrovel]x" is
// none), and the value follows the blanks and '='s after it. A byte-order
// mark before the first line and lines ending in CR, LF or both are
// understood.
int hiscore_in(const std::string &text);
// `text` with that line's number replaced by `value`, the key or the section
// added when missing, in the file's own line ends; every other byte as it was.
std::string with_hiscore(const std::string &text, int value);

// The same two for any line of the section that the game owns (`key` =
// a number): the number on its first line, read as number_of_value reads
// one, and false when there is no such line or no number on it; and the text
// with that number written as with_hiscore writes it: only the number
// changes, so what followed it ("# sound on") stays, and is ignored again.
bool number_in(const std::string &text, const char *key, int &value);
std::string with_number(const std::string &text, const char *key, int value);

// `text` without the UTF-8 byte-order mark an editor may have put before its
// first line (Notepad does), which the library would read as part of that line.
std::string without_byte_order_mark(const std::string &text);

// Whether the library, which reads a configuration's bytes itself as UTF-8,
// reads `text`, as read_config_text decoded it from `encoding`, as the game
// does: not after a byte-order mark, which it takes for part of the first
// line, nor from UTF-16, nor where a byte that is not UTF-8 (Latin-1 from an
// old editor) has it take the bytes after it, a line end and a section's
// bracket among them, for one character.
bool library_reads_alike(const std::string &text, TextEncoding encoding);

// The file's bytes, or "" when it does not exist. False, with the reason,
// when it cannot be read, is not a regular file (never blocks on a FIFO) or
// is larger than MAX_CONFIG_BYTES.
bool read_config(const std::string &path, std::string &text, std::string &error);
// The file's text as UTF-8, whatever encoding the player's editor saved it
// in, and that encoding, for a save to write it back in; "" when it does not
// exist. False, with the reason, when it cannot be read or its encoding is
// one the game cannot read: such a file is never written.
bool read_config_text(const std::string &path, std::string &text, TextEncoding &encoding,
                      std::string &error);
// The saved record at `path`, or 0; a file that cannot be read says why in
// `error` and gives 0. So does a file whose section the game cannot read:
// one with no "Gyrovel" section but one whose name would be it, were it
// not for bytes that are not UTF-8 ("[Gyro\xe9vel]"). The record in there,
// if any, is unknown, and save_hiscore leaves such a file alone.
int read_hiscore(const std::string &path, std::string &error);
// Saves `value` at `path` unless the file already holds as much (another copy
// of the game may have saved since; the player may have written it), and
// sets `value` to what the file then holds; a file that holds as much is
// left untouched, and so is a file whose section cannot be read (then
// `value` stays as it is). First it removes the new files that saves killed before
// their rename left beside the file, once their processes have ended. False,
// with the reason, when the file could not be written, or not under the lock
// of its folder in time: nothing is written without it.
bool save_hiscore(const std::string &path, int &value, std::string &error);

// A line of the section the game writes, as it should read.
struct SettingLine {
  const char *key;
  int value;
};
// Writes each of `lines` whose number the file at `path` does not already
// hold, the file otherwise byte for byte, under the same lock and in the
// same whole-or-nothing way as save_hiscore; a file that holds them all is
// left untouched. False, with the reason, when it could not be written.
bool save_setting_lines(const std::string &path, const SettingLine *lines, int count,
                        std::string &error);
