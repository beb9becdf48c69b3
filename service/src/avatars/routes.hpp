#pragma once

#include "core/context.hpp"
#include "http/router.hpp"

namespace service::avatars {

// Profile pictures: a one-time upload address (the ticket in it is the only credential the upload carries),
// the confirmation that makes the upload the user's avatar, and the pictures themselves, served to anyone who
// has the (unguessable) address, since an <img> cannot send a bearer token.
void add_avatar_routes(http::Router& router, Context& context);

inline constexpr std::size_t k_max_avatar_bytes = 5 * 1024 * 1024;

} // namespace service::avatars
