#pragma once

#include <expected>
#include <utility>

// Unwraps a std::expected or returns its error from the enclosing function (which returns a std::expected
// whose error type can be built from it). A GNU statement expression, so it can stand inside an expression,
// but not inside a braced initialiser: there GCC skips the destructors of the members already built.
#define TRY(expr)                                                                                            \
    ({                                                                                                       \
        auto&& try_result_ = (expr);                                                                         \
        if (!try_result_.has_value())                                                                        \
            return std::unexpected(std::move(try_result_).error());                                          \
        std::move(try_result_).value();                                                                      \
    })
