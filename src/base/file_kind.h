#pragma once
// What a path is when it is not a regular file, for the messages that refuse
// it: such a path is never opened to be read, since opening a FIFO waits for
// a writer for ever and opening a device can act on it.
#include <sys/stat.h>

inline const char *file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "an unknown kind of file";
}
