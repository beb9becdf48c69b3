#include "platform/posix/process.h"

#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace app_lib::platform::posix {

std::optional<std::filesystem::path> executable_path() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return std::nullopt;
    return exe;
}

std::string replace_process(const std::filesystem::path& executable) {
    std::fflush(nullptr);
    // Sockets and files of this process (the loopback server's port above all) must not reach the new one.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    const std::string path = executable.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    execv(path.c_str(), argv);
    return "cannot restart " + path + ": " + std::strerror(errno);
}

} // namespace app_lib::platform::posix
