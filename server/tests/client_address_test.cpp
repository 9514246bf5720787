// Whose address a request counts against, behind a proxy and not: the
// headers a client may forge against the ones the proxy writes.
#include "client_address.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char *why;
  const char *peer, *real_ip, *forwarded_for;
  bool trust;
  const char *counted;
};

const Case CASES[] = {
    {"untrusted, the headers are anyone's", "127.0.0.1", "203.0.113.7", "198.51.100.1", false,
     "127.0.0.1"},
    {"X-Real-IP as the proxy sets it", "127.0.0.1", "203.0.113.7", "", true, "203.0.113.7"},
    {"X-Real-IP wins over X-Forwarded-For", "127.0.0.1", "203.0.113.7", "198.51.100.1", true,
     "203.0.113.7"},
    {"the last hop, which the proxy added, not the client's first", "127.0.0.1", "",
     "6.6.6.6, 10.0.0.1,198.51.100.1 ", true, "198.51.100.1"},
    {"one hop", "127.0.0.1", "", "198.51.100.1", true, "198.51.100.1"},
    {"IPv6, printed in its one form", "::1", "2001:DB8:0:0::1", "", true, "2001:db8::1"},
    {"a peer off loopback is no proxy of ours", "192.0.2.5", "203.0.113.7", "198.51.100.1", true,
     "192.0.2.5"},
    {"loopback beyond 127.0.0.1", "127.0.0.2", "203.0.113.7", "", true, "203.0.113.7"},
    {"loopback mapped into IPv6", "::ffff:127.0.0.1", "203.0.113.7", "", true, "203.0.113.7"},
    {"no headers: the peer", "127.0.0.1", "", "", true, "127.0.0.1"},
    {"garbage in X-Real-IP: the last hop", "127.0.0.1", "x' OR 1=1", "198.51.100.1", true,
     "198.51.100.1"},
    {"a last hop with a port or a name is no address", "127.0.0.1", "",
     "198.51.100.1, 203.0.113.7:4000", true, "127.0.0.1"},
    {"an empty last hop is not taken from before it", "127.0.0.1", "", "198.51.100.1,", true,
     "127.0.0.1"},
    {"a name is no address", "127.0.0.1", "localhost", "example.org", true, "127.0.0.1"},
};

TEST(ClientAddress, ProxyHeadersCountOnlyWhenTrustedAndFromLoopback) {
  for (const Case &c : CASES)
    EXPECT_EQ(client_address(c.peer, c.real_ip, c.forwarded_for, c.trust), c.counted) << c.why;
}

}  // namespace
