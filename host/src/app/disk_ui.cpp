#include "app/disk_ui.h"

#include "tallyway_config.h"
#include "update/state.h"
#include "web_root/web_root.h"

#include <tallyway/expected_try.h>

namespace app_lib {

void add_disk_ui(ReleasePieces& pieces, std::uint16_t port) {
    pieces.ensure_web_root_on_disk = [](App& app) {
        // After a native update the stored version would otherwise lag, and every check would offer the
        // installed version again. A state file that cannot be read or written fails the disk copy right
        // after, which logs it.
        (void)update::state::sync_native_version(app.platform, config::version);
        return web_root::ensure_web_root_on_disk(app.platform);
    };
    pieces.start_web_server =
        [port](App&, const std::filesystem::path& root) -> std::expected<RunningServer, std::string> {
        auto server = TRY(web_server::WebServerHandle::start(root, port));
        const std::uint16_t bound = server->port();
        return RunningServer{bound, std::shared_ptr<web_server::WebServerHandle>(std::move(server))};
    };
}

} // namespace app_lib
