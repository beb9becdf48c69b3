#pragma once
// The host's logging facade. Records carry the target of the module that wrote them: each namespace declares
// its `log_target` once, and the target is the namespace, which names the module's folder under host/src
// ("app_lib" is app/, "app_lib::web_root" is web_root/, "app_lib::platform::gtk" is platform/gtk/) or, for a
// namespace of one file, that file ("app_lib::update::manifest" is update/manifest.cpp). Until `start` runs
// (release builds only) records go nowhere, except to a sink a test installs.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace app_lib::log {

enum class Level { Error, Warn, Info, Debug, Trace };

void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view message) {
    write(Level::Error, target, message);
}
inline void warn(std::string_view target, std::string_view message) {
    write(Level::Warn, target, message);
}
inline void info(std::string_view target, std::string_view message) {
    write(Level::Info, target, message);
}
inline void debug(std::string_view target, std::string_view message) {
    write(Level::Debug, target, message);
}

// Sends records of `max_level` and above to standard output and to `log_file`, which is rotated past 40000
// bytes keeping a single file. Each line: UTC timestamp, "[target]", "[LEVEL]", a space, the message.
std::expected<void, std::string> start(const std::filesystem::path& log_file, Level max_level);

// Tests: receive every record (whatever the level) in addition to the started sinks; nullptr removes it.
using Sink = std::function<void(Level, std::string_view target, std::string_view message)>;
void set_test_sink(Sink sink);

std::string_view level_name(Level level);

} // namespace app_lib::log
