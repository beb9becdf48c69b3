#pragma once
// The running process as the system reports it.

#include <filesystem>
#include <optional>

namespace app_lib::platform::posix {

// The running executable's path (what /proc/self/exe names); none when the system does not say.
std::optional<std::filesystem::path> executable_path();

// Replaces this process with `executable` (no arguments), none of its open files or sockets passed on.
// Returns only on failure, with the system's text.
std::string replace_process(const std::filesystem::path& executable);

} // namespace app_lib::platform::posix
