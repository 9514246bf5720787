#pragma once
// Whose address a request counts against. Behind a proxy every request comes
// from the proxy, so its limits would count all clients as one: told to trust
// it, the front end takes the address the proxy names instead.
#include <string>

// The client's address, printed as Boost.Asio prints it. `peer` is the
// socket's other end; `real_ip` and `forwarded_for` are the request's
// X-Real-IP and X-Forwarded-For headers ("" when absent). They are read
// only when `trust_proxy` is set and the peer is on loopback, where the
// proxy runs: X-Real-IP first, as our nginx sets it, else the LAST hop of
// X-Forwarded-For, the one the proxy added (the hops before it are the
// client's own to write). A header that holds no address is passed over.
std::string client_address(const std::string &peer, const std::string &real_ip,
                           const std::string &forwarded_for, bool trust_proxy);
