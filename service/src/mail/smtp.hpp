#pragma once

#include "mail/message.hpp"

#include <expected>
#include <optional>
#include <string>

namespace service::mail {

struct SmtpSettings {
    // "smtp://host[:port]" (STARTTLS when the server offers it, required when a user is set) or
    // "smtps://host[:port]" (TLS from the start).
    std::string url;
    std::string from_address;
    std::string from_name = "Tallyway";
    std::optional<std::string> user = {};
    std::optional<std::string> password = {};
};

// Hands messages to an SMTP server through libcurl. Sending blocks until the server has accepted or refused
// the message (bounded by timeouts), so it runs on a worker thread.
class SmtpMailer {
  public:
    explicit SmtpMailer(SmtpSettings settings);

    // Errors are English and name what failed; they never contain the password.
    std::expected<void, std::string> send(const Message& message, std::int64_t now_ms) const;

    const SmtpSettings& settings() const { return m_settings; }

  private:
    SmtpSettings m_settings;
};

} // namespace service::mail
