#pragma once

#include <tallyway/expected_try.h>

#include <string>
#include <utility>

namespace service::http {

// A failure that becomes an HTTP answer: the status and the Chinese text the client shows. Built from a plain
// English error text (a database or I/O failure) it is an internal error whose detail goes to the log only.
struct ApiError {
    int status;
    std::string message;
    std::string detail;

    ApiError(int status_code, std::string user_message)
        : status(status_code), message(std::move(user_message)) {}
    ApiError(std::string internal_detail)
        : status(500), message("服务器内部错误，请稍后重试"), detail(std::move(internal_detail)) {}
};

} // namespace service::http
