#include "app/disk_ui.h"

#include "tallyway_config.h"
#include "update/state/state.h"

#include <tallyway/expected_try.h>

namespace app_lib {

void add_disk_ui(ReleasePieces& pieces, web_root::AssetTable assets, std::uint16_t port) {
    pieces.ensure_web_root_on_disk = [assets = std::move(assets)](App& app) {
        // After a native update the stored version would otherwise lag, and every check would offer the
        // installed version again. A state file that cannot be read or written fails the disk copy right
        // after, which logs it.
        (void)update::state::sync_native_version(app.platform, config::version);
        return web_root::ensure_web_root_on_disk(app.platform, assets);
    };
    pieces.start_web_server =
        [port](App&, const std::filesystem::path& root) -> std::expected<RunningServer, std::string> {
        auto server = TRY(web_server::WebServerHandle::start(root, port));
        const std::uint16_t bound = server->port();
        return RunningServer{bound, std::shared_ptr<web_server::WebServerHandle>(std::move(server))};
    };
}

} // namespace app_lib
