#include "auth/email_codes.hpp"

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
        auto recent = TRY(conn.query_one("SELECT MAX(created_at), COUNT(*) FROM email_codes "
                                         "WHERE email = ? AND purpose = ? AND created_at > ?",
                                         {email, purpose_text, now - 3600 * 1000}));
        if (recent && !recent->is_null(0) && recent->integer(0) > now - k_resend_interval_ms)
            return std::unexpected(http::ApiError(429, "发送过于频繁，请稍后再试"));
        if (recent && recent->integer(1) >= k_codes_per_hour)
            return std::unexpected(http::ApiError(429, "发送次数过多，请一小时后再试"));
        // A new code replaces the older ones.
        TRY(conn.execute("DELETE FROM email_codes WHERE email = ? AND purpose = ? AND created_at <= ?",
                         {email, purpose_text, now - 3600 * 1000}));
        TRY(conn.execute(
            "UPDATE email_codes SET used_at = ? WHERE email = ? AND purpose = ? AND used_at IS NULL",
            {now, email, purpose_text}));
        TRY(conn.execute("INSERT INTO email_codes(email, purpose, code_hash, created_at, expires_at) "
                         "VALUES (?, ?, ?, ?, ?)",
                         {email, purpose_text, code_hash(email, purpose, code), now, now + k_code_ttl_ms}));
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
            auto row = TRY(conn.query_one(
                "SELECT id, code_hash, attempts FROM email_codes WHERE email = ? AND purpose = ? "
                "AND used_at IS NULL AND expires_at > ? ORDER BY created_at DESC, id DESC LIMIT 1",
                {email, purpose_text, now}));
            if (!row || row->integer(2) >= k_max_code_attempts)
                return CodeCheck::missing;
            if (row->text(1) != code_hash(email, purpose, code)) {
                TRY(conn.execute("UPDATE email_codes SET attempts = attempts + 1 WHERE id = ?",
                                 {row->integer(0)}));
                return CodeCheck::wrong;
            }
            TRY(conn.execute("UPDATE email_codes SET used_at = ? WHERE id = ?", {now, row->integer(0)}));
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
