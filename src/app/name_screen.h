#pragma once
// The name screen: the first game to be sent to a world table with no name
// kept for it asks for one, typed in the game's font (letters, digits, '-'
// and '_', Backspace), registers it with Enter and keeps its token
// (world/tokens.h). The request runs beside the screen (world/errand.h):
// the screen says it is registering and goes on drawing its frames. A name
// already taken is said so, and another may be typed; any other refusal is
// one line. Escape sends nothing.
#include <string>

#include "world/tokens.h"
#include "world/world_client.h"

enum class NameAnswer {
  registered,  // `kept` holds the name and its token, kept in the file too
  declined,    // Escape: nothing is sent
  closed,      // the window's close button
};
NameAnswer ask_name(const std::string &server, HttpTransport transport, KeptName &kept);

// Whether `character` (Unicode) may be typed into a name: an ASCII letter,
// a digit, '-' or '_'.
bool name_character(int character);
