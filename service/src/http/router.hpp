#pragma once

#include "http/api_error.hpp"
#include "http/message.hpp"
#include "http/reply.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service::http {

enum class Access { open, signed_in };

// Where a route lives: API routes answer under both "/v1" and "/api/todo/v1" (the client's API root is either
// the service origin or the origin followed by "/api/todo"); root routes answer at their own path only.
enum class Mount { api, root };

using Handler = std::function<Reply(const Request&)>;

// What resource functions answer: a reply, or an error that becomes the {"error": …} answer.
using Outcome = std::expected<Reply, ApiError>;

template <class F> Handler outcome_handler(F function) {
    return [function = std::move(function)](const Request& request) -> Reply {
        Outcome outcome = function(request);
        return outcome ? std::move(*outcome) : error_reply(outcome.error());
    };
}

// The usual resource handler: a plain function of the shared context and the request.
template <class C> Handler bind_call(C& context, Outcome (*call)(C&, const Request&)) {
    return outcome_handler([&context, call](const Request& request) { return call(context, request); });
}

// Whom a bearer token speaks for: the user and the sign-in session the token belongs to.
struct Caller {
    std::int64_t user_id;
    std::int64_t session_id;
};

// Answers the caller a bearer token belongs to, nothing for an unknown or expired token, or an error text
// when the lookup itself failed.
using TokenResolver = std::function<std::expected<std::optional<Caller>, std::string>(std::string_view)>;

class Router {
  public:
    void set_token_resolver(TokenResolver resolver) { m_resolver = std::move(resolver); }

    // `pattern` is relative to the API root for Mount::api ("/tasks/:id") and absolute for Mount::root.
    void add(Method method, std::string pattern, Access access, Handler handler, Mount mount = Mount::api);

    // Finds the route, runs the bearer guard for guarded routes and calls the handler. Unknown paths answer
    // 404, a known path with another method 405.
    Reply dispatch(Request& request) const;

  private:
    struct Route {
        Method method;
        std::string pattern;
        Access access;
        Handler handler;
        Mount mount;
    };

    std::vector<Route> m_routes;
    TokenResolver m_resolver;
};

} // namespace service::http
