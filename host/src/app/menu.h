#pragma once
// The application menu: three menus ("Tallyway", "编辑", "窗口") and the handler of its own items.

#include "app/app.h"
#include "update/state/state.h"

#include <expected>
#include <string>

namespace app_lib {

// The About item's version line: the native version, then the UI version in brackets ("1.2.0 (UI 1.2.3)").
// A state file that cannot be read leaves both versions empty: " (UI )".
std::string about_version_line(const std::expected<update::state::UpdateState, std::string>& state);

platform::MenuBar build_app_menu(const std::string& version_line);

// "check_updates" sends the command check_for_updates_manual, which starts a user-initiated check on a worker
// and returns at once; "devtools" opens the
// developer tools of the main window, or closes them when open. Other ids are ignored.
void handle_menu_item(App& app, const std::string& id);

// Loads the update state for the About line, then installs the menu with handle_menu_item behind it.
std::expected<void, std::string> install_app_menu(App& app);

} // namespace app_lib
