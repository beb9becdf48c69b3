#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service::http {

struct RouteMatch {
    std::vector<std::string> params;
    int literal_segments = 0; // more literal segments = a more specific route
};

// Matches a path against a pattern of "/"-separated segments: a literal segment matches itself, ":name"
// matches any non-empty segment, and a final "*" matches the non-empty rest of the path (slashes included).
std::optional<RouteMatch> match_route(std::string_view pattern, std::string_view path);

} // namespace service::http
