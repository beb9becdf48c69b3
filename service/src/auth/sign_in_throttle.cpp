#include "auth/sign_in_throttle.hpp"

#include <algorithm>

namespace service::auth {
namespace {

constexpr std::int64_t k_minute_ms = 60 * 1000;
// An account's failures are forgotten a day after the last one.
constexpr std::int64_t k_forget_after_ms = 24LL * 3600 * 1000;
// Records kept at most; beyond it the stalest go first. The overall limit keeps this far off in practice.
constexpr std::size_t k_max_records = 10'000;

} // namespace

std::expected<SignInThrottle::Attempt, SignInRefusal> SignInThrottle::begin(const std::string& account,
                                                                            std::int64_t now) {
    std::lock_guard lock(m_mutex);
    while (!m_recent.empty() && m_recent.front() <= now - k_minute_ms)
        m_recent.pop_front();
    if (m_recent.size() >= static_cast<std::size_t>(std::max(m_limits.failures_per_minute, 1)))
        return std::unexpected(
            SignInRefusal{SignInRefusal::Scope::overall, m_recent.front() + k_minute_ms - now});

    auto found = m_accounts.find(account);
    if (found != m_accounts.end() && found->second.blocked_until > now)
        return std::unexpected(
            SignInRefusal{SignInRefusal::Scope::account, found->second.blocked_until - now});
    if (found != m_accounts.end() && found->second.last_failure <= now - k_forget_after_ms)
        found->second = Record{};
    if (found == m_accounts.end()) {
        if (m_accounts.size() >= k_max_records)
            forget_stale(now);
        found = m_accounts.emplace(account, Record{}).first;
    }
    Record& record = found->second;
    ++record.failures;
    record.last_failure = now;
    int beyond = record.failures - m_limits.free_failures;
    if (beyond >= 0) {
        std::int64_t delay = m_limits.first_delay_ms;
        for (int i = 0; i < beyond && delay < m_limits.max_delay_ms; ++i)
            delay *= 2;
        record.blocked_until = now + std::min(delay, m_limits.max_delay_ms);
    }
    m_recent.push_back(now);
    return Attempt{account, now};
}

void SignInThrottle::succeeded(const Attempt& attempt) {
    std::lock_guard lock(m_mutex);
    m_accounts.erase(attempt.account);
    auto counted = std::find(m_recent.rbegin(), m_recent.rend(), attempt.at);
    if (counted != m_recent.rend())
        m_recent.erase(std::next(counted).base());
}

void SignInThrottle::forget_stale(std::int64_t now) {
    std::erase_if(m_accounts, [&](const auto& entry) {
        return entry.second.blocked_until <= now && entry.second.last_failure <= now - k_forget_after_ms;
    });
    while (m_accounts.size() >= k_max_records) {
        auto stalest =
            std::min_element(m_accounts.begin(), m_accounts.end(), [](const auto& a, const auto& b) {
                return a.second.last_failure < b.second.last_failure;
            });
        m_accounts.erase(stalest);
    }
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
