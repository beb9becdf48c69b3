#pragma once
// Loopback sockets as the system sees them.

#include <cstdint>
#include <string>
#include <string_view>

namespace app_lib::platform::posix {

// Why binding and listening on `host`:`port` (an IPv4 address) fails right now: the system's text
// ("Address already in use"), or "unknown error" when it does not fail. Binds a socket of its own and closes
// it, for servers whose library reports a failed bind without its reason.
std::string bind_error_text(std::string_view host, std::uint16_t port);

} // namespace app_lib::platform::posix
