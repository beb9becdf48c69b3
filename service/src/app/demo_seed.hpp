#pragma once

#include "core/context.hpp"

#include <expected>
#include <string>

namespace service::app {

struct DemoAccount {
    std::string email;
    std::string password;
    bool created = false; // false: the account existed and only got a new password
};

inline constexpr const char* k_demo_email = "demo@tallyway.local";

// Creates the demo account with sample categories, tasks (overdue, due soon, undated, repeating, completed,
// one or more in each quadrant) and focus sessions, placed around the current local day. On a database that
// already has it, only its password is renewed. The password is random and handed back for printing.
std::expected<DemoAccount, std::string> seed_demo(Context& context);

} // namespace service::app
