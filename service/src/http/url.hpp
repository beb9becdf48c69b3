#pragma once

#include <map>
#include <string>
#include <string_view>

namespace service::http {

// "%XX" becomes the byte it names (and "+" a space in query strings); anything else, a malformed escape
// included, stays as it is.
std::string percent_decode(std::string_view text, bool plus_as_space);

// "a=1&b=x%20y" → {a: 1, b: x y}; the first of repeated names counts, a name without "=" has an empty value.
std::map<std::string, std::string> parse_query(std::string_view query);

} // namespace service::http
