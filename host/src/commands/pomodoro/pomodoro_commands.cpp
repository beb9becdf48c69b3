#include "commands/pomodoro/pomodoro_commands.h"

#include "tray/tray.h"
#include "tray/tray_title.h"

#include <tallyway/expected_try.h>

namespace app_lib::commands::pomodoro {

std::expected<void, std::string> stop_tray_countdown(const tray::CountdownEnv& env) {
    {
        std::lock_guard lock(env.timer.mutex);
        if (env.timer.state.live) {
            env.timer.state.live->store(true, std::memory_order_relaxed);
            env.timer.state.live.reset();
        }
    }
    return tray::set_tray_title(env.platform, std::nullopt);
}

std::expected<void, std::string> start_tray_countdown(const tray::CountdownEnv& env,
                                                      std::int64_t ends_at_ms) {
    TRY(stop_tray_countdown(env));
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(env.timer.mutex);
        env.timer.state.live = cancel;
    }
    env.tasks.spawn([env, cancel, ends_at_ms] { tray::run_countdown_loop(env, cancel, ends_at_ms); });
    return {};
}

std::expected<void, std::string> sync_tray_state(platform::Platform& platform, std::string_view phase,
                                                 std::uint32_t remaining_sec) {
    if (phase == "running")
        return tray::set_tray_title(platform, tray::format_remaining(remaining_sec));
    if (phase == "done")
        return tray::set_tray_title(platform, std::string(tray::done_title));
    return tray::set_tray_title(platform, std::nullopt);
}

} // namespace app_lib::commands::pomodoro
