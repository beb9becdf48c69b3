#include "auth/sign_in_throttle.hpp"

#include "auth/store.hpp"

#include <tallyway/expected_try.h>

#include <algorithm>

namespace service::auth {
namespace {

constexpr std::int64_t k_minute_ms = 60 * 1000;
// An account's failures are forgotten a day after the last one.
constexpr std::int64_t k_forget_after_ms = 24LL * 3600 * 1000;
// Each lost race means another process has just taken a slot, so a few tries always settle it.
constexpr int k_slot_tries = 16;

// A refusal ends the transaction with a rollback, so a slot taken for a refused attempt is given back.
using Refused = std::variant<SignInRefusal, std::string>;

} // namespace

std::expected<std::variant<SignInThrottle::Attempt, SignInRefusal>, std::string>
SignInThrottle::begin(const std::string& account, std::int64_t now) {
    const std::int64_t limit = std::max(m_limits.failures_per_minute, 1);
    const FailureRule rule{std::max(m_limits.free_failures, 1), m_limits.first_delay_ms,
                           m_limits.max_delay_ms};
    auto begun = m_db.transaction([&](db::Connection& conn) -> std::expected<Attempt, Refused> {
        TRY(purge_sign_in_failures(conn, now - k_forget_after_ms, now));
        std::optional<std::int64_t> slot;
        for (int tries = 0; tries < k_slot_tries; ++tries) {
            slot = TRY(claim_sign_in_slot(conn, limit, now - k_minute_ms, now));
            if (slot)
                break;
            // Every slot taken ends it; otherwise another process took the chosen one first: try again.
            auto taken = TRY(taken_sign_in_slots(conn, limit, now - k_minute_ms));
            if (taken.count >= limit)
                return std::unexpected(SignInRefusal{SignInRefusal::Scope::overall,
                                                     taken.earliest_start.value_or(now) + k_minute_ms - now});
        }
        if (!slot)
            return std::unexpected(std::string("no sign-in slot could be taken"));
        if (!TRY(count_sign_in_failure(conn, account, rule, now))) {
            std::int64_t blocked_until = TRY(sign_in_blocked_until(conn, account));
            return std::unexpected(SignInRefusal{SignInRefusal::Scope::account, blocked_until - now});
        }
        return Attempt{account, *slot, now};
    });
    if (begun)
        return *begun;
    if (auto* refusal = std::get_if<SignInRefusal>(&begun.error()))
        return *refusal;
    return std::unexpected(std::get<std::string>(begun.error()));
}

std::expected<void, std::string> SignInThrottle::succeeded(const Attempt& attempt) {
    return m_db.transaction([&](db::Connection& conn) -> std::expected<void, std::string> {
        TRY(forget_sign_in_failures(conn, attempt.account));
        TRY(release_sign_in_slot(conn, attempt.slot, attempt.at));
        return {};
    });
}

std::string refusal_text(const SignInRefusal& refusal) {
    if (refusal.scope == SignInRefusal::Scope::overall)
        return "登录尝试过于频繁，请稍后再试";
    std::int64_t seconds = std::max<std::int64_t>((refusal.retry_after_ms + 999) / 1000, 1);
    if (seconds < 60)
        return "密码错误次数过多，请 " + std::to_string(seconds) + " 秒后再试";
    return "密码错误次数过多，请 " + std::to_string((seconds + 59) / 60) + " 分钟后再试";
}

} // namespace service::auth
