#include "client_address.h"

#include <boost/asio/ip/address.hpp>

namespace {

std::string trimmed(const std::string &text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The address in `text` in its one printed form, or "" for anything else
// (a name, a port, garbage): a header is bytes from outside.
std::string address_in(const std::string &text) {
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(trimmed(text), ec);
  return ec ? "" : address.to_string();
}

bool on_loopback(const std::string &peer) {
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(peer, ec);
  if (ec) return false;
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  return address.is_loopback();
}

}  // namespace

std::string client_address(const std::string &peer, const std::string &real_ip,
                           const std::string &forwarded_for, bool trust_proxy) {
  if (!trust_proxy || !on_loopback(peer)) return peer;
  std::string named = address_in(real_ip);
  if (named.empty()) named = address_in(forwarded_for.substr(forwarded_for.rfind(',') + 1));
  return named.empty() ? peer : named;
}
