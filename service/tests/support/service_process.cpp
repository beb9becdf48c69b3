#include "support/service_process.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace service::testing {
namespace {

std::vector<std::string> command_line(const std::vector<std::string>& flags) {
    std::vector<std::string> argv = {TALLYWAY_SERVICE_EXE, "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    return argv;
}

} // namespace

ServiceProcess::ServiceProcess(const std::vector<std::string>& flags, const std::filesystem::path& log_path)
    : m_child(command_line(flags), log_path.string()) {
    // The first line names the address once the socket is bound.
    const std::string prefix = "listening on http://127.0.0.1:";
    auto line = m_child.read_line();
    if (!line || !line->starts_with(prefix)) {
        // the log goes with the test's folder, so what it says travels with the failure
        std::ifstream log(log_path);
        std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        throw std::runtime_error("the service did not start: " + line.value_or("no output") +
                                 "; its log: " + logged);
    }
    m_port = std::stoi(line->substr(prefix.size()));
}

} // namespace service::testing
