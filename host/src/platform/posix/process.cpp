#include "platform/posix/process.h"

#include <system_error>

namespace app_lib::platform::posix {

std::optional<std::filesystem::path> executable_path() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return std::nullopt;
    return exe;
}

} // namespace app_lib::platform::posix
