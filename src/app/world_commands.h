#pragma once
// The world table from the command line: --submit FILE [--name NAME] sends
// one replay and waits for the server's verdict, --world prints the table.
// Both send the games waiting in the outbox first, oldest first: a start
// that reaches the server is the later start they waited for.

// Exit status 0 once the server verified the game; 1 when it refused or
// rejected it, when it could not be reached (the game then waits in the
// outbox) or when no server is set.
int submit_to_world(const char *path, const char *name);
// Exit status 0 once the table is printed; 1 when no server is set or it
// could not be had.
int print_world_table();
