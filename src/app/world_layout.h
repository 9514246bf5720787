#pragma once
// Where the name screen and the world table's page draw their texts. The
// screens draw them here and the window tests look for them here. Free of
// the graphics library.
#include "app/best_games_layout.h"

// The name screen: the title, what to type, the name as typed with its
// cursor, a line of how it stands (registering, taken, refused) and the
// keys.
constexpr const char *NAME_TITLE = "Your Name on the World Table";
constexpr int NAME_TITLE_Y = SCORES_TITLE_Y;
constexpr const char *NAME_ASK = "Your game goes to the world table under a name of yours:";
constexpr int NAME_ASK_Y = 130;
constexpr const char *NAME_RULES = "3 to 16 letters, digits, - or _";
constexpr int NAME_RULES_Y = 156;
constexpr int NAME_TEXT_Y = 220;  // the name, centred
constexpr int NAME_STATUS_Y = 290;
constexpr const char *NAME_REGISTERING = "Registering %s...";
constexpr const char *NAME_TAKEN = "%s is taken: type another";
constexpr const char *NAME_KEYS = "Enter: send it    Escape: do not send";
constexpr int NAME_KEYS_Y = SCORES_FOOT_Y;

// The page of the world table, beside the table of best games: its title,
// the best ten in columns, the player's own rank and best, how the page
// stands (loading, offline, when it was fetched) and the keys. The hot
// spot that turns from one page to the other is a text at the top right
// of each.
constexpr const char *WORLD_TITLE = "World Table";
constexpr int WORLD_ROWS = 10;
constexpr ScoreColumnSpot WORLD_COLUMNS[] = {
    {"No.", 100, true},   {"Score", 220, true},  {"Level", 300, true},
    {"Name", 340, false}, {"Length", 560, true},
};
constexpr int WORLD_COLUMN_COUNT = sizeof WORLD_COLUMNS / sizeof WORLD_COLUMNS[0];
constexpr int WORLD_OWN_Y = 394;    // px: the player's rank and best
constexpr int WORLD_STATUS_Y = 60;  // px: loading, offline, fetched at
constexpr const char *WORLD_LOADING = "Loading...";
constexpr const char *WORLD_OFFLINE = "Offline: %s";
constexpr const char *WORLD_FETCHED = "Fetched at %s";
constexpr const char *WORLD_EMPTY = "No games on the world table yet";
constexpr const char *WORLD_OWN_RANK = "You, %s: rank %d, best %d";
constexpr const char *WORLD_OWN_NONE = "You, %s: no proven game on the table yet";
constexpr const char *WORLD_OWN_BEYOND = "You, %s: below rank %d";
constexpr const char *WORLD_NO_NAME = "You have no name on this table yet";
constexpr const char *WORLD_DOWNLOADING = "Downloading replay %d...";
// The key that turns the page, both ways; and the hot spots.
constexpr const char *TO_WORLD = "World >";
constexpr const char *TO_LOCAL = "< Best Games";
constexpr int TURN_X = 620;  // px: where the text ends
constexpr int TURN_Y = SCORES_TITLE_Y;
// A click counts within this box around the text.
constexpr int TURN_REACH = 6;  // px

// The screen of games refused for good, shown once each, a few at a time:
// its title, for each game when it was played and the server's reason,
// where the refused games are kept, and the keys.
constexpr const char *REFUSED_TITLE = "Refused by the World Table";
constexpr int REFUSED_TITLE_Y = SCORES_TITLE_Y;
constexpr const char *REFUSED_ASK = "The world table will not take these games of yours:";
constexpr int REFUSED_ASK_Y = 90;
constexpr int REFUSALS_A_PAGE = 3;
constexpr int REFUSAL_FIRST_Y = 130;     // px: the first game's date
constexpr int REFUSAL_HEIGHT = 90;       // px from one game to the next
constexpr int REFUSAL_LINE_HEIGHT = 20;  // px between a reason's lines
constexpr int REFUSAL_REASON_LINES = 3;  // the most a reason takes
constexpr const char *REFUSAL_GAME = "Your game of %s:";
constexpr const char *REFUSED_KEPT = "Their replays are kept in %s";
constexpr int REFUSED_KEPT_Y = 400;
constexpr const char *REFUSED_KEYS = "Any key or a click: go on";
constexpr int REFUSED_KEYS_Y = SCORES_FOOT_Y;
