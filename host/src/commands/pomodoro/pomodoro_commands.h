#pragma once
// Bodies of the three tray commands the pomodoro screen sends.

#include "commands/registry.h"
#include "tray/countdown.h"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace app_lib::commands::pomodoro {

// Cancels the live countdown, if any, and clears the title; the clearing's result is the command's.
std::expected<void, std::string> stop_tray_countdown(const tray::CountdownEnv& env);

// Replaces any live countdown with a new one towards `ends_at_ms` (milliseconds since the Unix epoch) and
// returns at once; the loop runs on a worker.
std::expected<void, std::string> start_tray_countdown(const tray::CountdownEnv& env, std::int64_t ends_at_ms);

// "running" shows `remaining_sec` as minutes and seconds, "done" shows "完成", any other phase clears the
// title. A live countdown is left running and overwrites the title at its next tick.
std::expected<void, std::string> sync_tray_state(platform::Platform& platform, std::string_view phase,
                                                 std::uint32_t remaining_sec);

// Adds `start_tray_countdown` {endsAtMs}, `stop_tray_countdown` {} and `sync_tray_state` {phase,
// remainingSec}, each replying null or its error text at once.
void add_commands(Registry& registry, const tray::CountdownEnv& env);

} // namespace app_lib::commands::pomodoro
