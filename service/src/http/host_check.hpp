#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace service::http {

// Which Host headers the service answers. A web page whose own name an attacker points at this machine (DNS
// rebinding) sends its name as Host; refusing every name not listed keeps such pages out.
struct HostPolicy {
    int port = 0;
    // Listening on a loopback address: only loopback names and addresses with the service's port.
    bool loopback_only = true;
    // Listening elsewhere, also this address (with the port) and these names (any port: a proxy in front
    // may use its own). Names in lower case.
    std::string listen_address;
    std::vector<std::string> names;
};

bool is_loopback_address(std::string_view host);
HostPolicy host_policy(std::string_view listen_host, int port, std::vector<std::string> names);
// Whether a request with this Host header is answered. A Host without a port is taken as meant for this
// port: browsers always send the port when it is not the scheme's default, so such a header never comes from
// a page.
bool is_allowed_host(std::string_view host_header, const HostPolicy& policy);

} // namespace service::http
