#include "app/command_handler.h"

#include "commands/pomodoro/pomodoro_commands.h"
#include "commands/update/update_commands.h"
#include "log/log.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <tallyway/expected_try.h>

namespace app_lib {

using json = nlohmann::json;

namespace {

// Reads one command's arguments; every failure names the command, the key and what was wrong.
class Args {
  public:
    Args(std::string command, const json& object) : m_command(std::move(command)), m_object(object) {}

    std::expected<std::int64_t, std::string> i64(const char* key) const {
        const json& v = *TRY(find(key));
        // nlohmann keeps non-negative integers as unsigned, negative ones as signed; fractions are floats.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::uint64_t(INT64_MAX)) {
            return static_cast<std::int64_t>(v.get<std::uint64_t>());
        }
        if (v.is_number_integer() && !v.is_number_unsigned())
            return v.get<std::int64_t>();
        return std::unexpected(invalid(key, "a signed 64-bit integer", v));
    }

    std::expected<std::uint32_t, std::string> u32(const char* key) const {
        const json& v = *TRY(find(key));
        if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
            return static_cast<std::uint32_t>(v.get<std::uint64_t>());
        }
        return std::unexpected(invalid(key, "an unsigned 32-bit integer", v));
    }

    std::expected<std::string, std::string> string(const char* key) const {
        const json& v = *TRY(find(key));
        if (v.is_string())
            return v.get<std::string>();
        return std::unexpected(invalid(key, "a string", v));
    }

  private:
    std::expected<const json*, std::string> find(const char* key) const {
        const auto it = m_object.find(key);
        if (it == m_object.end())
            return std::unexpected(prefix(key) + "missing required key " + key);
        return &*it;
    }

    std::string prefix(const char* key) const {
        return "invalid args `" + std::string(key) + "` for command `" + m_command + "`: ";
    }

    std::string invalid(const char* key, const char* expected, const json& got) const {
        std::string shown = got.dump(-1, ' ', false, json::error_handler_t::replace);
        if (shown.size() > 40)
            shown = shown.substr(0, 37) + "...";
        return prefix(key) + "expected " + expected + ", got " + shown;
    }

    std::string m_command;
    const json& m_object;
};

platform::CommandResult as_reply(const std::expected<void, std::string>& result) {
    if (!result)
        return std::unexpected(result.error());
    return "null";
}

} // namespace

void handle_command(App& app, const std::string& command, const std::string& args_json,
                    platform::CommandReply reply) {
    const json object = json::parse(args_json, nullptr, false);
    if (!object.is_object()) {
        reply(std::unexpected("invalid args for command `" + command + "`: expected an object"));
        return;
    }
    const Args args(command, object);

    if (command == "start_tray_countdown") {
        const auto ends_at_ms = args.i64("endsAtMs");
        if (!ends_at_ms)
            return reply(std::unexpected(ends_at_ms.error()));
        return reply(as_reply(commands::pomodoro::start_tray_countdown(app.countdown(), *ends_at_ms)));
    }
    if (command == "stop_tray_countdown") {
        return reply(as_reply(commands::pomodoro::stop_tray_countdown(app.countdown())));
    }
    if (command == "sync_tray_state") {
        const auto phase = args.string("phase");
        if (!phase)
            return reply(std::unexpected(phase.error()));
        const auto remaining_sec = args.u32("remainingSec");
        if (!remaining_sec)
            return reply(std::unexpected(remaining_sec.error()));
        return reply(as_reply(commands::pomodoro::sync_tray_state(app.platform, *phase, *remaining_sec)));
    }
    if (command == "check_for_updates_manual") {
        return commands::update::check_for_updates_manual(
            app,
            [reply = std::move(reply)](std::expected<void, std::string> result) { reply(as_reply(result)); });
    }
    log::warn("app_lib", "refused unknown command `" + command + "`");
    reply(std::unexpected("unknown command `" + command + "`"));
}

} // namespace app_lib
