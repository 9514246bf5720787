#pragma once

// Five seconds of credits.
void show_credits();
