#pragma once
// The release configuration's UI on disk: the start-up pieces that place a complete UI bundle on disk and
// serve it from the loopback server.

#include "app/app.h"
#include "web_root/web_root.h"
#include "web_server/web_server.h"

#include <cstdint>

namespace app_lib {

// Fills `ensure_web_root_on_disk` (which first brings the update state's native version up to the running
// one, and seeds the disk copy from `assets`, the bundle the host carries) and `start_web_server`
// (127.0.0.1:`port`; 0 picks a free port, for tests).
void add_disk_ui(ReleasePieces& pieces, web_root::AssetTable assets,
                 std::uint16_t port = web_server::k_default_port);

} // namespace app_lib
