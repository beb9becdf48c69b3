#pragma once
// Run-time settings that override the build's defaults, so operators and tests can point one build at another
// service and loopback port:
//   TALLYWAY_SERVICE_ORIGIN  the service origin ("http://host[:port]" or "https://…"); the manifests, the
//                            content security policy and the UI's API root follow it
//   TALLYWAY_UI_PORT         the loopback server's port (1-65535); the page origin, and with it the web
//   view's
//                            local storage, follow it

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace app_lib {

struct Settings {
    std::string service_origin;
    std::uint16_t ui_port = 0;
    // True when the service origin came from the environment: the page is then told its API root at start,
    // since the UI bundle carries the build's one.
    bool service_origin_overridden = false;
};

// An environment lookup: the value of a variable, or null when it is unset.
using EnvLookup = std::function<const char*(const char*)>;

// The build's defaults with the environment's overrides; an empty variable counts as unset. A malformed value
// is an error naming the variable, so a typo never silently talks to the default service.
std::expected<Settings, std::string> read_settings(const EnvLookup& env, std::string default_origin,
                                                   std::uint16_t default_port);

// A script for the top of every app page that hands the UI its API root (the service origin + "/api/todo").
std::string api_root_script(const std::string& service_origin);

} // namespace app_lib
