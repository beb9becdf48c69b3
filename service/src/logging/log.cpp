#include "logging/log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace service::logging {
namespace {

std::mutex g_mutex;

void write(std::string_view level, std::string_view message) {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::lock_guard lock(g_mutex);
    std::fprintf(stderr, "%s [tallyway_service] [%.*s] %.*s\n", stamp, static_cast<int>(level.size()),
                 level.data(), static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
}

} // namespace

void info(std::string_view message) {
    write("INFO", message);
}
void warn(std::string_view message) {
    write("WARN", message);
}
void error(std::string_view message) {
    write("ERROR", message);
}

} // namespace service::logging
