#pragma once

#include "http/api_error.hpp"
#include "http/message.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

namespace service::http {

// The `ids` of a reorder body ({"ids": ["…", …]}): at most max_items ids. A missing or null list is refused
// with the same text for every list.
std::expected<std::vector<std::string>, ApiError> read_id_list(const Request& request, std::size_t max_items);

} // namespace service::http
