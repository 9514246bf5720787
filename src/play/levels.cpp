#include "play/levels.h"

namespace {

// Captions that open a new idea; the levels that follow it show none.
constexpr const char *TIME_LIMIT = "Time limit";
constexpr const char *PIN_LIMIT = "Pin limit";

}  // namespace

// Four blocks of nine: no rocks, two rocks, five rocks, rocks dropped by
// clicks. Each block is three triples (free, against the clock, on a click
// allowance) asking for 1, 5 and 9 pickups.
const LevelSpec level_table[LEVEL_COUNT + 1] = {
    // pickups, rocks, click limit, time limit (s), add rocks, caption
    {1, 0, 0, 0, false, "Collect one"},
    {5, 0, 0, 0, false, "Collect five"},
    {9, 0, 0, 0, false, "Collect nine"},
    {1, 0, 0, 10, false, TIME_LIMIT},
    {5, 0, 0, 15, false, nullptr},
    {9, 0, 0, 20, false, nullptr},
    {1, 0, 3, 0, false, PIN_LIMIT},
    {5, 0, 9, 0, false, nullptr},
    {9, 0, 11, 0, false, nullptr},

    {1, 2, 0, 0, false, "Beware rocks"},
    {5, 2, 0, 0, false, nullptr},
    {9, 2, 0, 0, false, nullptr},
    {1, 2, 0, 10, false, TIME_LIMIT},
    {5, 2, 0, 20, false, nullptr},
    {9, 2, 0, 30, false, nullptr},
    {1, 2, 3, 0, false, PIN_LIMIT},
    {5, 2, 9, 0, false, nullptr},
    {9, 2, 11, 0, false, nullptr},

    {1, 5, 0, 0, false, "More rocks"},
    {5, 5, 0, 0, false, nullptr},
    {9, 5, 0, 0, false, nullptr},
    {1, 5, 0, 10, false, TIME_LIMIT},
    {5, 5, 0, 20, false, nullptr},
    {9, 5, 0, 30, false, nullptr},
    {1, 5, 3, 0, false, PIN_LIMIT},
    {5, 5, 9, 0, false, nullptr},
    {9, 5, 11, 0, false, nullptr},

    // By now the player knows the limits: they come back unannounced.
    {1, 0, 0, 0, true, "Add rocks"},
    {5, 0, 0, 0, true, nullptr},
    {9, 0, 0, 0, true, nullptr},
    {1, 0, 0, 10, true, nullptr},
    {5, 0, 0, 15, true, nullptr},
    {9, 0, 0, 20, true, nullptr},
    {1, 0, 3, 0, true, nullptr},
    {5, 0, 9, 0, true, nullptr},
    {9, 0, 11, 0, true, nullptr},

    {0, 0, 0, 0, false, nullptr},
};

int level_number(const LevelSpec *level) { return static_cast<int>(level - level_table) + 1; }
