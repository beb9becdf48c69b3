#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Plain-text e-mail messages as they go over SMTP (RFC 5322 with MIME): CRLF line ends, the subject and
// display name encoded for UTF-8, the body in base64 so that any server carries it unchanged.
namespace service::mail {

struct Message {
    std::string from_name; // display name, may be Chinese
    std::string from_address;
    std::string to_address;
    std::string subject;
    std::string body; // UTF-8, lines separated by "\n"
};

// Addresses must already be valid (no spaces, angle brackets or line breaks); the caller checks them.
std::string render(const Message& message, std::int64_t now_ms, std::string_view message_id);

} // namespace service::mail
