#pragma once

#include "db/database.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace service::auth {
class SignInThrottle;
}
namespace service::crypto {
class HashSlots;
}
namespace service::mail {
class SmtpMailer;
}

namespace service {

// Milliseconds since the Unix epoch. Tests replace the clock to place events on chosen days.
using Clock = std::function<std::int64_t()>;

std::int64_t system_clock_ms();

// What every resource needs to answer its calls.
struct Context {
    db::Database& db;
    Clock now;
    // "http://HOST:PORT" of this service, known once the socket is bound; used in addresses it hands out.
    std::string public_origin;
    std::optional<std::string> dev_email_code;
    std::int64_t access_token_ttl_ms = 3600 * 1000;
    std::optional<std::filesystem::path> desktop_dir;
    // The key that e-mail codes are hashed with, kept in a file beside the database (not in it), so a copy
    // of the database alone does not give the codes away.
    std::string code_key;
    auth::SignInThrottle& sign_in_throttle;
    crypto::HashSlots& hash_slots;
    // Sends e-mail codes when set; without it they go to the log.
    const mail::SmtpMailer* mailer = nullptr;
};

} // namespace service
