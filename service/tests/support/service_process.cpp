#include "support/service_process.hpp"

#include <stdexcept>

namespace service::testing {
namespace {

std::vector<std::string> command_line(const std::vector<std::string>& flags) {
    std::vector<std::string> argv = {TALLYWAY_SERVICE_EXE, "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    return argv;
}

} // namespace

std::string shared_database(const std::filesystem::path& dir) {
    return (dir / "shared.db").string();
}

ServiceProcess::ServiceProcess(const std::vector<std::string>& flags, const std::filesystem::path& log_path)
    : m_child(command_line(flags), log_path.string()) {
    // The first line names the address once the socket is bound.
    const std::string prefix = "listening on http://127.0.0.1:";
    auto line = m_child.read_line();
    if (!line || !line->starts_with(prefix))
        throw std::runtime_error("the service did not start: " + line.value_or("no output") + " (log in " +
                                 log_path.string() + ")");
    m_port = std::stoi(line->substr(prefix.size()));
}

} // namespace service::testing
