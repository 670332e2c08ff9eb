/*
 * Splits a listen address into host and port without any name lookup, and tells whether a host is
 * a loopback one. Both work on the text alone.
 */
#include "host/integrations/web/web_address.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace sonotrace::host::integrations {

// Text without a colon is a port, and an empty host keeps the default, so "8080" and ":8080" give
// the same address.
std::optional<WebAddress> ParseWebAddress(std::string_view text) {
  WebAddress address;
  std::string_view port = text;
  if (text.starts_with('[')) {
    // In "[::1]:8080" the "]:" is at 4, so the host is the three characters from 1 and the port
    // starts at 6. "[]:80" has it at 1 and is refused.
    const std::size_t close = text.find("]:");
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    address.host = std::string(text.substr(1, close - 1));
    port = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    const std::string_view host = text.substr(0, colon);
    // A bare IPv6 address would be ambiguous with its port: it needs its brackets.
    if (host.find(':') != std::string_view::npos) return std::nullopt;
    if (!host.empty()) address.host = std::string(host);
    port = text.substr(colon + 1);
  }
  for (const char c : address.host) {
    const bool name_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
    if (!name_char) return std::nullopt;
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The whole text has to be consumed, so "80x" fails; a sign or a leading space fails too, as
  // from_chars takes neither for an unsigned value.
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535) {
    return std::nullopt;
  }
  address.port = static_cast<uint16_t>(value);
  return address;
}

bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost") return true;
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
  }
  // Any other name counts as not loopback, even if it would resolve to 127.0.0.1.
  return false;
}

}  // namespace sonotrace::host::integrations
