#pragma once

#include <string>
#include <string_view>

// The service logs to stderr, one line per event; stdout is kept for the start-up line that tests read.
namespace service::logging {

void info(std::string_view message);
void warn(std::string_view message);
void error(std::string_view message);

// The text with control characters, backslashes and bytes that are not UTF-8 written as "\xNN", so that text
// from a request (a path, an address) can neither start a forged line nor drive the terminal. Every line the
// log writes passes through it.
std::string printable(std::string_view text);

} // namespace service::logging
