#pragma once
// The host's commands by name. Each command's module adds its handler beside the command's body; the
// composition root binds them to the running app, and the page's bridge and the application menu dispatch
// through the same registry.

#include "platform/platform.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>

namespace app_lib::commands {

inline constexpr const char* log_target = "app_lib::commands";

// Reads one command's arguments strictly: a missing key, a wrong type, a fraction or a number out of range
// is an error that names the command and the key.
class Args {
  public:
    Args(std::string command, const nlohmann::json& object)
        : m_command(std::move(command)), m_object(object) {}

    std::expected<std::int64_t, std::string> i64(const char* key) const;
    std::expected<std::uint32_t, std::string> u32(const char* key) const;
    std::expected<std::string, std::string> string(const char* key) const;

  private:
    std::expected<const nlohmann::json*, std::string> find(const char* key) const;
    std::string prefix(const char* key) const;
    std::string invalid(const char* key, const char* expected, const nlohmann::json& got) const;

    std::string m_command;
    const nlohmann::json& m_object;
};

// Runs the command and replies exactly once, from any thread. An argument error is replied before the
// command's body runs. `args` lives only during the call.
using Handler = std::function<void(const Args& args, platform::CommandReply reply)>;

// The reply of a command whose value is nothing: JSON null, or its error text.
platform::CommandResult null_reply(const std::expected<void, std::string>& result);

class Registry {
  public:
    void add(std::string name, Handler handler);

    // Parses `args_json` (it must be an object), runs the command of that name and replies once; an unknown
    // name is refused and logged.
    void dispatch(const std::string& name, const std::string& args_json, platform::CommandReply reply) const;

  private:
    std::map<std::string, Handler, std::less<>> m_handlers;
};

} // namespace app_lib::commands
