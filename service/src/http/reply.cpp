#include "http/reply.hpp"

#include "logging/log.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace service::http {

Reply json_reply(int status, const nlohmann::json& body) {
    Reply reply;
    reply.status = status;
    reply.content_type = "application/json; charset=utf-8";
    // Replacement characters instead of an exception: stored text is always valid UTF-8, but a reply must
    // never bring the service down.
    reply.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return reply;
}

Reply json_text_reply(int status, std::string body) {
    Reply reply;
    reply.status = status;
    reply.content_type = "application/json; charset=utf-8";
    reply.body = std::move(body);
    return reply;
}

Reply error_reply(int status, std::string_view message) {
    return json_reply(status, nlohmann::json{{"error", message}});
}

Reply error_reply(const ApiError& error) {
    if (!error.detail.empty())
        logging::error(error.detail);
    return error_reply(error.status, error.message);
}

Reply no_content() {
    Reply reply;
    reply.status = 204;
    return reply;
}

} // namespace service::http
