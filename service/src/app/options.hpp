#pragma once

#include "auth/sign_in_throttle.hpp"
#include "mail/smtp.hpp"

#include <tallyway/http/server.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace service::app {

struct Options {
    std::string host = "127.0.0.1";
    int port = 3001;
    // A SQLite file, unless db_url names a PostgreSQL database (postgres://...).
    std::filesystem::path db_path;
    std::string db_url;
    std::optional<std::filesystem::path> desktop_dir;
    std::optional<std::string> dev_email_code;
    // "http[s]://HOST[:PORT]" clients reach the service at, in the addresses it hands out (avatars, upload
    // tickets); the listening address when not set. Processes behind one address are all given it, so their
    // answers agree.
    std::optional<std::string> public_origin;
    // Host names answered when listening on a non-loopback address (loopback names always are).
    std::vector<std::string> allowed_hosts;
    bool seed_demo = false;
    std::int64_t access_token_ttl_sec = 3600;
    // Deadlines and sizes of the HTTP layer; tests shorten the deadlines.
    tallyway::http::Limits http_limits = {};
    std::size_t workers =
        0; // threads for blocking work (and reading database connections); 0: by the machine
    auth::SignInLimits sign_in_limits = {};
    // Password hashes that may run at once (each takes tens of megabytes).
    std::size_t password_hash_slots = 2;
    // E-mail codes go out by SMTP when set, to the log otherwise.
    std::optional<mail::SmtpSettings> smtp;
};

// The environment the defaults come from, passed in so the rules are testable.
struct Environment {
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
    // TALLYWAY_SMTP_PASSWORD: a password on the command line would be visible to every user of the machine.
    std::optional<std::string> smtp_password = {};
};

std::filesystem::path default_db_path(const Environment& environment);

// Parses the command line (without the program name). Errors name the flag that is wrong.
std::expected<Options, std::string> parse_options(std::span<const std::string_view> args,
                                                  const Environment& environment);

inline constexpr std::string_view k_usage =
    "usage: tallyway-service [--listen HOST:PORT] [--db PATH|postgres://...] [--desktop-dir DIR] "
    "[--dev-email-code CODE]\n"
    "                        [--seed-demo] [--access-token-ttl SECONDS]\n"
    "                        [--smtp-url smtp[s]://HOST[:PORT] --smtp-from ADDRESS [--smtp-from-name NAME]\n"
    "                         [--smtp-user USER]]   (the SMTP password comes from TALLYWAY_SMTP_PASSWORD)\n"
    "                        [--sign-in-free-failures N] [--sign-in-failures-per-minute N]\n"
    "                        [--allowed-host NAME]... [--public-origin http[s]://HOST[:PORT]]\n";

} // namespace service::app
