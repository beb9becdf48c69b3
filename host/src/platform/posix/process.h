#pragma once
// The running process as the system reports it.

#include <filesystem>
#include <optional>

namespace app_lib::platform::posix {

// The running executable's path (what /proc/self/exe names); none when the system does not say.
std::optional<std::filesystem::path> executable_path();

} // namespace app_lib::platform::posix
