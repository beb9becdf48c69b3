#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service::http {

enum class Method { get, post, put, patch, del };

// A request as the resources see it, independent of the HTTP library.
struct Request {
    Method method = Method::get;
    std::string path;
    std::vector<std::string> params;            // the ":name" and "*" parts of the matched route, in order
    std::map<std::string, std::string> query;   // first value of each query parameter
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::int64_t user_id = 0;    // the signed-in caller, set by the bearer guard on guarded routes
    std::int64_t session_id = 0; // the caller's sign-in session, set with user_id

    const std::string& param(std::size_t index) const { return params.at(index); }
    std::optional<std::string> query_value(const std::string& name) const {
        if (auto found = query.find(name); found != query.end())
            return found->second;
        return std::nullopt;
    }
    std::optional<std::string> header(const std::string& lower_case_name) const {
        if (auto found = headers.find(lower_case_name); found != headers.end())
            return found->second;
        return std::nullopt;
    }
};

struct Reply {
    int status = 200;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

} // namespace service::http
