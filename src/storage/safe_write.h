#pragma once
// Saving a file whole or not at all: the new bytes go to a file of their own
// beside the old one, are flushed to the disk and renamed over it, so a full
// disk, a crash or a kill leaves the old file or the new one. The
// configuration file, the replays and the table of best games all save so.
#include <functional>
#include <string>

// Writes a new file beside `path`, flushes it to the disk and renames it over
// `path`: a full disk, a crash or a kill leaves the old file or the new one.
// Where `path` is a link, even to a file not there yet, the file it names is
// written and the link stays.
bool replace_file(const std::string &path, const std::string &bytes, std::string &error);
// The same, for a file that is the game's own (a replay): the new file takes
// the place of `path` itself, so a link there is replaced by the file and
// what it named is left alone; a regular file's permissions are kept.
bool replace_with_new_file(const std::string &path, const std::string &bytes, std::string &error);

// The file replace_file replaces for `path`: the one a link names, even when
// that file does not exist yet, so that the link stays a link.
std::string save_target(const std::string &path);

// Removes the new files that saves of `target` (by replace_file or
// replace_with_new_file, as target.new-PID-N) left beside it when they were
// killed before their rename, once their processes have ended.
void remove_dead_savers_files(const std::string &target);
// The same for every file in `folder` whose name `is_ours` accepts: those
// of a folder that holds several files the game saves.
void remove_dead_savers_files_in(const std::string &folder,
                                 const std::function<bool(const std::string &name)> &is_ours);
