#include "auth/email_codes.hpp"

#include "auth/store.hpp"
#include "crypto/secrets.hpp"
#include "logging/log.hpp"

namespace service::auth {
namespace {

std::string code_hash(const std::string& email, CodePurpose purpose, std::string_view code) {
    return crypto::hash_secret(email + "\n" + std::string(purpose_name(purpose)) + "\n" + std::string(code));
}

enum class CodeCheck { accepted, missing, wrong };

} // namespace

std::string_view purpose_name(CodePurpose purpose) {
    switch (purpose) {
    case CodePurpose::register_account:
        return "register";
    case CodePurpose::login:
        return "login";
    case CodePurpose::reset_password:
        return "reset";
    case CodePurpose::delete_account:
        return "delete_account";
    }
    return "unknown";
}

std::expected<void, http::ApiError> send_code(Context& context, const std::string& email,
                                              CodePurpose purpose) {
    std::int64_t now = context.now();
    std::string code = context.dev_email_code.value_or(crypto::random_code());
    std::string purpose_text(purpose_name(purpose));
    auto stored = context.db.transaction([&](db::Connection& conn) -> std::expected<void, http::ApiError> {
        const std::int64_t hour_ago = now - 3600 * 1000;
        auto recent = TRY(code_history(conn, email, purpose_text, hour_ago));
        if (recent.latest_at && *recent.latest_at > now - k_resend_interval_ms)
            return std::unexpected(http::ApiError(429, "发送过于频繁，请稍后再试"));
        if (recent.count >= k_codes_per_hour)
            return std::unexpected(http::ApiError(429, "发送次数过多，请一小时后再试"));
        // A new code replaces the older ones.
        TRY(replace_code(conn, email, purpose_text, code_hash(email, purpose, code), now, now + k_code_ttl_ms,
                         hour_ago));
        return {};
    });
    if (!stored)
        return stored;
    logging::info("e-mail code for " + email + " (" + purpose_text + "): " + code);
    return {};
}

std::expected<void, http::ApiError> consume_code(Context& context, const std::string& email,
                                                 CodePurpose purpose, std::string_view code) {
    std::int64_t now = context.now();
    std::string purpose_text(purpose_name(purpose));
    // Failures are answered after the transaction commits, so a wrong attempt is counted.
    auto outcome =
        context.db.transaction([&](db::Connection& conn) -> std::expected<CodeCheck, http::ApiError> {
            auto open = TRY(newest_open_code(conn, email, purpose_text, now));
            if (!open || open->attempts >= k_max_code_attempts)
                return CodeCheck::missing;
            if (open->code_hash != code_hash(email, purpose, code)) {
                TRY(count_wrong_attempt(conn, open->id));
                return CodeCheck::wrong;
            }
            TRY(use_code(conn, open->id, now));
            return CodeCheck::accepted;
        });
    if (!outcome)
        return std::unexpected(outcome.error());
    if (*outcome == CodeCheck::missing)
        return std::unexpected(http::ApiError(400, "验证码无效或已过期，请重新获取"));
    if (*outcome == CodeCheck::wrong)
        return std::unexpected(http::ApiError(400, "验证码错误"));
    return {};
}

} // namespace service::auth
