#pragma once

// Five seconds of credits, straight on the screen.
void show_credits();
