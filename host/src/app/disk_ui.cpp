#include "app/disk_ui.h"

#include "log/log.h"
#include "tallyway_config.h"
#include "update/state/state.h"

#include <tallyway/expected_try.h>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace app_lib {

namespace {

// A seed running off the start-up path: the server's requests wait for it.
class PendingSeed {
  public:
    void begin() {
        std::lock_guard lock(m_mutex);
        m_running = true;
        m_begun = true;
    }
    void end(bool succeeded) {
        {
            std::lock_guard lock(m_mutex);
            m_running = false;
            m_failed = !succeeded;
        }
        m_done.notify_all();
    }
    // Whether a seed began at this start (it may have ended already).
    bool begun() {
        std::lock_guard lock(m_mutex);
        return m_begun;
    }
    // Waits for the seed to end; true the first time only that it has failed.
    bool wait_and_take_failure() {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return !m_running; });
        return std::exchange(m_failed, false);
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_running = false;
    bool m_begun = false;
    bool m_failed = false;
};

} // namespace

void add_disk_ui(ReleasePieces& pieces, web_root::AssetTable assets, std::uint16_t port) {
    auto seed = std::make_shared<PendingSeed>();
    auto carried = std::make_shared<const web_root::AssetTable>(std::move(assets));
    pieces.ensure_web_root_on_disk = [carried,
                                      seed](App& app) -> std::expected<std::filesystem::path, std::string> {
        // After a native update the stored version would otherwise lag, and every check would offer the
        // installed version again. A state file that cannot be read or written fails the disk copy right
        // after, which logs it.
        (void)update::state::sync_native_version(app.platform, config::version);
        const auto choice = TRY(web_root::choose_web_root(app.platform, *carried));
        if (!choice.needs_seed)
            return choice.dir;
        // The copy (a flush of the whole file system above all, which waits for whatever else is being
        // written) goes to a worker while the window already heads for the server, whose requests wait for
        // it.
        seed->begin();
        app.tasks.spawn([&app, carried, seed, dir = choice.dir] {
            const auto seeded = web_root::seed_web_root(app.platform, *carried, dir);
            if (!seeded) {
                log::error(log_target,
                           "web root unavailable, falling back to embedded assets: " + seeded.error());
            }
            seed->end(seeded.has_value());
        });
        return choice.dir;
    };
    pieces.start_web_server =
        [port, seed](App& app,
                     const std::filesystem::path& root) -> std::expected<RunningServer, std::string> {
        auto server = TRY(web_server::WebServerHandle::start(root, port));
        if (seed->begun()) {
            // A copy that failed sends the window back to the embedded UI, as when none could be made at all;
            // from the first request on, so that it comes after start-up's own move to the server.
            server->wait_before_serving([seed, &app] {
                if (!seed->wait_and_take_failure())
                    return;
                app.platform.run_on_main([&app] {
                    if (platform::Window* window = app.platform.main_window())
                        (void)window->navigate(std::string(config::embedded_origin) + config::start_path);
                });
            });
        }
        const std::uint16_t bound = server->port();
        return RunningServer{bound, std::shared_ptr<web_server::WebServerHandle>(std::move(server))};
    };
}

} // namespace app_lib
