#pragma once

#include "db/database.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

namespace service::auth {

// How far wrong passwords may go before the service makes the guesser wait. Only failures count: a family
// signing in many times from one address is never slowed down.
struct SignInLimits {
    // Wrong passwords an account may see before each further attempt has to wait.
    int free_failures = 5;
    // The first wait; it doubles with each further failure up to max_delay_ms.
    std::int64_t first_delay_ms = 30 * 1000;
    std::int64_t max_delay_ms = 15 * 60 * 1000;
    // Wrong passwords across all accounts within a minute, beyond which every sign-in waits.
    int failures_per_minute = 60;
};

// Why an attempt may not go ahead yet, and for how long.
struct SignInRefusal {
    enum class Scope { account, overall };
    Scope scope;
    std::int64_t retry_after_ms;
};

// Counts wrong passwords per account (the normalised e-mail, whether or not such an account exists, so the
// answer reveals nothing) and over all accounts. An attempt counts as failed from its start until it
// succeeds, so parallel guesses at one account are held to the same limit as sequential ones. The counts
// live in the database, so every process serving it meets the same limits and a restart keeps them.
class SignInThrottle {
  public:
    SignInThrottle(db::Database& db, SignInLimits limits) : m_db(db), m_limits(limits) {}

    struct Attempt {
        std::string account;
        std::int64_t slot;
        std::int64_t at;
    };
    // The attempt, counted, or why it must wait; an error when the database failed.
    std::expected<std::variant<Attempt, SignInRefusal>, std::string> begin(const std::string& account,
                                                                           std::int64_t now);
    // The password was right: the account's failures are forgotten and the attempt is not counted.
    std::expected<void, std::string> succeeded(const Attempt& attempt);

  private:
    db::Database& m_db;
    SignInLimits m_limits;
};

// The Chinese text for a refusal, naming the wait where it is the account's.
std::string refusal_text(const SignInRefusal& refusal);

} // namespace service::auth
