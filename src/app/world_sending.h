#pragma once
// The player's games sent to the world table as they are played, when a
// server is set: each game that enters the table of best games is put in
// the outbox at its end, and a thread beside the game's (world/sender.h)
// sends the outbox, as it does once at start-up for the games that waited.
#include <cstdint>
#include <string>
#include <vector>

#include "world/outbox.h"
#include "world/world_client.h"

// Starts the sending, with the outbox in `data_folder`, when settings.server
// names a server; nothing otherwise.
void start_world_sending(const std::string &data_folder);
// A game that entered the table of best games: into the outbox, and sent
// soon. A game that cannot be kept is one line on standard error.
void send_to_world(const std::vector<std::uint8_t> &replay);
// Whether a game refused for good waits to be shown to the player: read
// every frame of the title menu, so it looks at no file but when the
// sending has set a game aside since it last looked (or at the start).
bool refusals_due();
// The refusals not shown yet, oldest first; and one now shown.
std::vector<Refusal> refusals_to_show();
void refusal_shown(const Refusal &refusal);
// Where the refused games are kept, "" without a server.
std::string refused_games_folder();
// At quit: waits for a request in flight at most QUIT_WAIT_MS.
void stop_world_sending();

// How the game's requests to the world table travel: http_exchange, or a
// test's. Read by the sending, the name screen and the world page.
HttpTransport world_transport();
void set_world_transport(HttpTransport transport);
