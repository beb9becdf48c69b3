#pragma once
// Body of the command `check_for_updates_manual`.

#include "commands/registry.h"
#include "platform/clock.h"

#include <expected>
#include <functional>
#include <string>

namespace app_lib::commands::update {

// Runs one user-initiated update check to its end on the calling worker thread; empty when this host has no
// update checks.
using ManualCheck = std::function<std::expected<void, std::string>()>;

// Starts `check` on a worker thread and returns at once; `done` receives the check's outcome when it ends:
// nothing on success, the error text otherwise.
void check_for_updates_manual(platform::Tasks& tasks, ManualCheck check,
                              std::function<void(std::expected<void, std::string>)> done);

// Adds `check_for_updates_manual` {}, which replies null or the check's error when its worker ends.
// `current_check` is asked at each call, so a check wired in later is the one that runs.
void add_commands(Registry& registry, platform::Tasks& tasks, std::function<ManualCheck()> current_check);

} // namespace app_lib::commands::update
