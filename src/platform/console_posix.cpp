// The console and the program's arguments on POSIX.
#include <unistd.h>

#include "platform/platform.h"

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

char **program_arguments(int &, char **argv) { return argv; }

// A terminal program has its console already.
void attach_parent_console() {}
