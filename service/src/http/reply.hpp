#pragma once

#include "http/api_error.hpp"
#include "http/message.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace service::http {

Reply json_reply(int status, const nlohmann::json& body);
// A body already written as JSON text (see JsonWriter).
Reply json_text_reply(int status, std::string body);
// The one error form the client reads: {"error": "<text for the user>"}.
Reply error_reply(int status, std::string_view message);
// Logs the detail of internal errors, never shown to the caller.
Reply error_reply(const ApiError& error);
Reply no_content();

} // namespace service::http
