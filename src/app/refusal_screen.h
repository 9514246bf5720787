#pragma once
// The games the world table refused for good, each shown to the player
// once (world/outbox.h keeps which are unseen): when it was played and
// why the server will not take it, a page of a few at a time, each page
// gone with a key or a click. A game is marked seen as its page shows.
#include <vector>

#include "world/outbox.h"

// `refused_folder`: where the refused games are kept, for the player to
// find them.
void show_refusals(const std::vector<Refusal> &refusals, const std::string &refused_folder);
