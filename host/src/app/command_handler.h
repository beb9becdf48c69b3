#pragma once
// The host's answer to commands from the app's pages and from its menu.

#include "app/app.h"

namespace app_lib {

// Every host command bound to the running app: the tray commands to its countdown, the manual update check to
// its release pieces (read at each call). Commands read their arguments strictly (a missing key, a wrong
// type, a fraction or a number out of range is an argument error and the command body does not run) and reply
// once; the tray commands reply at once, check_for_updates_manual from a worker when its check ends.
commands::Registry app_commands(App& app);

} // namespace app_lib
