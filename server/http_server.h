#pragma once
// The front end: the API (api.h) over HTTP/1.1 with Boost.Beast, on
// 127.0.0.1 only; a proxy in front of it faces the world.
#include <string>

// Serves on `port` (0: any free one) with `threads` threads, each with a
// database connection of its own, until SIGINT or SIGTERM. Once it listens,
// prints "http://127.0.0.1:PORT/" on standard output. False when it cannot
// listen. With `trust_proxy`, a request's address is the one a proxy on
// loopback names (client_address.h).
bool serve(const std::string &conninfo, unsigned short port, int threads, bool trust_proxy);
