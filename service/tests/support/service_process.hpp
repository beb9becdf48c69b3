#pragma once

#include "support/child_process.hpp"
#include "support/test_service.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace service::testing {

// The real tallyway-service executable listening on a free loopback port, with `flags` beside --listen;
// stopped with SIGTERM when it goes out of scope. Its log goes to `log_path`.
class ServiceProcess : public ServiceClient {
  public:
    ServiceProcess(const std::vector<std::string>& flags, const std::filesystem::path& log_path);

    int port() const override { return m_port; }
    // Stops it and answers its exit status.
    int stop() { return m_child.stop(); }

  private:
    ChildProcess m_child;
    int m_port = 0;
};

} // namespace service::testing
