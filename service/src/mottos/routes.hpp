#pragma once

#include "core/context.hpp"
#include "http/router.hpp"

namespace service::mottos {

// "/users/me/mottos": the user's own mottos (at most ten, in the user's order), and "/users/me/motto-prefs":
// the switch that puts them before the quote library.
void add_motto_routes(http::Router& router, Context& context);

} // namespace service::mottos
