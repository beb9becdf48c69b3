// Composition root: builds the context, picks the Linux backend, wires the modules into the App and runs the
// event loop.
#include "app/run.h"

#include "app/app.h"
#include "app/command_handler.h"
#include "app/content_security_policy.h"
#include "app/disk_ui.h"
#include "app/embedded_scheme.h"
#include "app/startup.h"
#include "assets/embedded_ui.h"
#include "assets/tray_icon.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/posix/process.h"
#include "tallyway_config.h"
#include "update/check.h"
#include "update/native.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace app_lib {

namespace {

constexpr size_t context_stack_bytes = 8 * 1024 * 1024;

struct Context {
    web_root::AssetTable bundle; // the UI the host carries
    platform::WindowConfig window;
};

std::expected<Context, std::string> build_context() {
    const std::string start_document = std::string(config::start_path) + "index.html";
    if (auto document = assets::read_embedded(start_document); !document) {
        return std::unexpected("the embedded UI has no " + start_document + ": " + document.error());
    }
    web_root::AssetTable bundle = assets::embedded_asset_table();
    platform::SchemeHandler serve = [bundle](std::string_view path) { return answer_embedded(bundle, path); };
    return Context{std::move(bundle),
                   platform::WindowConfig{
                       .title = config::product_name,
                       .width = 1200,
                       .height = 800,
                       .min_width = 900,
                       .min_height = 600,
                       .initial_url = std::string(config::embedded_origin) + config::start_path,
                       .content_security_policy = content_security_policy(config::service_origin),
                       // The loopback origin joins once the server holds its port (start-up hook).
                       .app_origins = {config::embedded_origin},
                       .embedded_scheme = {.name = config::embedded_scheme, .handler = std::move(serve)},
                   }};
}

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(nullptr);
    std::_Exit(101);
}

// The context is built on a short-lived thread with a stack of its own size, joined before anything else
// runs.
std::expected<Context, std::string> build_context_on_own_thread() {
    struct Job {
        std::optional<std::expected<Context, std::string>> result;
    } job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_stack_bytes);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            static_cast<Job*>(data)->result = build_context();
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (created != 0)
        fatal("unable to create thread with 8MiB stack");
    pthread_join(thread, nullptr);
    return std::move(*job.result);
}

// A native update on probation: the second start of a tree that never confirmed goes back to the tree it
// replaced and restarts from it. This runs before anything that could crash, so a binary that dies while
// starting up is caught too. The log is not open yet: what happens here goes to standard error.
void begin_install_tree_start(const update::UpdaterConfig& config) {
    if (!config.enabled || !config.install_root)
        return;
    const auto start = update::native::begin_install_tree_start(*config.install_root);
    if (!start) {
        std::fprintf(stderr, "native update check at start-up: %s\n", start.error().c_str());
    } else if (*start == update::native::InstallTreeStart::RolledBack) {
        std::fprintf(stderr,
                     "the native update never finished starting; back to the previous install tree\n");
        fatal(platform::posix::replace_process(*config.install_root / update::native::executable_path));
    }
}

} // namespace

int run() {
    const update::UpdaterConfig update_config = update::built_in_config();
    begin_install_tree_start(update_config);
    auto context = build_context_on_own_thread();
    if (!context) {
        std::fprintf(stderr, "error: the generated application context failed during creation: %s\n",
                     context.error().c_str());
        return 101;
    }
    auto created = platform::gtk::GtkPlatform::create(context->window);
    if (!created)
        fatal("error while running the application: " + created.error());
    platform::gtk::GtkPlatform& platform = **created;

    platform::SystemClock clock;
    platform::ThreadTasks tasks;
    App app{
        .platform = platform,
        .clock = clock,
        .tasks = tasks,
        .tray_timer = tray::TRAY_TIMER,
        .updater_enabled = config::updater_enabled,
        .tray_icon_png = assets::tray_icon_png(),
        .pieces = {},
        .managed = {},
        .commands = {},
    };
    // The UI bundle on disk and its loopback server; the start-up hook uses them only with the updater on.
    add_disk_ui(app.pieces, context->bundle);
    // Update checks exist in every build: with the updater off, a manual check says so.
    app.pieces.check_for_updates = [config = update_config](App& running, UpdateCheck kind) {
        return update::check_for_updates(running.platform, config,
                                         kind == UpdateCheck::Manual ? update::CheckKind::Manual
                                                                     : update::CheckKind::Automatic);
    };
    if (update_config.enabled && update_config.install_root) {
        app.pieces.confirm_native_start = [root = *update_config.install_root](App&) {
            return update::native::confirm_install_tree_start(root);
        };
    }

    app.commands = app_commands(app);
    platform.set_command_handler(
        [&app](const std::string& command, const std::string& args_json, platform::CommandReply reply) {
            app.commands.dispatch(command, args_json, std::move(reply));
        });
    if (auto started = run_startup_hook(app); !started) {
        fatal("error while running the application: " + started.error());
    }
    platform.run();
    // Countdown loops and update checks may still be running on their threads. Nothing in memory needs
    // saving, so the process ends here instead of unwinding state those threads still use.
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace app_lib
