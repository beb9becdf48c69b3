#pragma once

#include "core/context.hpp"
#include "http/router.hpp"
#include "thoughts/store.hpp"

#include <nlohmann/json_fwd.hpp>

// Thought tags: the user's own labels for thoughts, kept in the user's order ("/thought-tags").
namespace service::thoughts {

nlohmann::json tag_json(const Tag& tag);

void add_tag_routes(http::Router& router, Context& context);

} // namespace service::thoughts
