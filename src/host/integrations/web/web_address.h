// Where the web view listens (--http=ADDR:PORT) and whether that address is this computer's
// own: only a loopback address may be served without a token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonotrace::host::integrations {

struct WebAddress {
  std::string host = "127.0.0.1";  // a name or a literal IPv4 or IPv6 address
  uint16_t port = 0;               // 0: any free port (the run says which on standard error)
};

// "PORT", ":PORT", "ADDR:PORT" or "[IPV6]:PORT"; nothing when the form or the port is bad.
std::optional<WebAddress> ParseWebAddress(std::string_view text);

// 127.0.0.0/8, ::1 and "localhost": reachable from this computer only.
bool IsLoopbackHost(std::string_view host);

}  // namespace sonotrace::host::integrations
