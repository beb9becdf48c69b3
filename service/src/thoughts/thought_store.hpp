#pragma once

#include "db/database.hpp"
#include "thoughts/plain_text.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace service::thoughts {

// Writes a new thought with its derived texts and tag links, and answers its id. The tags must be the user's
// own, each once.
std::expected<std::string, std::string> insert_thought(db::Connection& conn, std::int64_t user_id,
                                                       const DerivedBody& body,
                                                       const std::vector<std::string>& tag_ids,
                                                       std::int64_t created_at);

} // namespace service::thoughts
