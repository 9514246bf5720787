#pragma once
// The table as a page a person reads without scripts, rendered by the
// server from the same answers the API gives: the table at "/", a player's
// games at "/players/NAME".
#include "api.h"

// The page for `request`, or nothing when its path is no page's (the API's
// then, or a 404).
bool handle_page(Db &db, const ApiRequest &request, ApiResponse &response);
