/*
 * Implements the Linux platform backend on GTK 3 and WebKitGTK. `create` sets up GTK and records
 * the main thread. It then builds a web context with a persistent data directory, the embedded
 * scheme, notification grants and download handling, and adds the web view, window and destroy
 * handler. It loads the initial URL and hands every piece of state to an `Impl` that `GtkPlatform`
 * owns. Signal callbacks and `GtkWindowHandle` reach that same `Impl` through raw pointers or a
 * reference, so it must outlive the window and web context. Other threads reach GTK only through
 * `post_to_main`, and the dialogs block their caller in `on_main_and_wait` until the modal dialog
 * returns on the main thread.
 */
#include "platform/gtk/gtk_platform.h"

#include "log/log.h"
#include "platform/download_path.h"
#include "platform/gtk/gtk_internal.h"
#include "platform/posix/process.h"
#include "platform/url_rules.h"
#include "tallyway_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <thread>

namespace app_lib::platform::gtk {

namespace fs = std::filesystem;

namespace {

// Stays a default id until `create` sets it, so before then `on_main_thread` is false on every
// thread and `post_to_main` always queues.
std::thread::id g_main_thread;

// App data goes under the XDG user data directory in a folder named by the bundle identifier. For
// an executable at /usr/bin/tallyway, resources come from /usr/share/tallyway if that is a
// directory; otherwise they come from the executable's own directory.
Paths default_paths() {
    Paths p;
    p.app_data = fs::path(g_get_user_data_dir()) / config::bundle_identifier;
    p.logs = p.app_data / "logs";
    // Installed: <prefix>/bin/tallyway with resources in <prefix>/share/tallyway; otherwise the build tree.
    std::error_code ec;
    const fs::path exe = posix::executable_path().value_or(fs::path());
    const fs::path installed = exe.parent_path().parent_path() / "share" / "tallyway";
    // Passing `ec` keeps `is_directory` from throwing, and any error counts as not installed.
    p.resources = fs::is_directory(installed, ec) ? installed : exe.parent_path();
    return p;
}

// Hands each request of the embedded scheme to the composition root's handler and sends its answer.
void serve_embedded(WebKitURISchemeRequest* request, gpointer data) {
    // `data` is the address of `impl->scheme_handler` given at registration in `create`, so it
    // stays valid only while that `Impl` lives.
    const auto& handler = *static_cast<const SchemeHandler*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const SchemeResponse answer = handler(path ? path : "");
    // `g_bytes_new` copies the body, so `answer` may be destroyed when this function returns while
    // WebKit still reads the stream.
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    // A status of 200 is left unset; any other status is set explicitly.
    if (answer.status != 200)
        webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    if (!answer.content_type.empty())
        webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Each of the three objects was created here with one reference, and this function drops each
    // one once the request has its response.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Declared ahead because `GtkWindowHandle::trust_origin` calls it before its definition.
void grant_notifications(WebKitWebContext* context, const std::vector<std::string>& origins);

// Gives the `Window` interface over the shared `Impl`, calling GTK and WebKit on its widgets
// directly without checking they are still alive.
class GtkWindowHandle final : public Window {
  public:
    explicit GtkWindowHandle(GtkPlatform::Impl& impl) : m_impl(impl) {}

    std::expected<void, std::string> show() override {
        gtk_widget_show_all(m_impl.window);
        return {};
    }
    std::expected<void, std::string> unminimize() override {
        gtk_window_deiconify(GTK_WINDOW(m_impl.window));
        return {};
    }
    std::expected<void, std::string> set_focus() override {
        gtk_window_present(GTK_WINDOW(m_impl.window));
        return {};
    }
    std::expected<void, std::string> navigate(const std::string& url) override {
        webkit_web_view_load_uri(m_impl.web_view, url.c_str());
        return {};
    }
    std::expected<void, std::string> trust_origin(const std::string& origin) override {
        gtk::trust_origin(m_impl, origin);
        // Re-initialises the context's notification permissions from `app_origins` as it stands
        // after `gtk::trust_origin`, so the whole current list is granted again.
        grant_notifications(webkit_web_view_get_context(m_impl.web_view), m_impl.app_origins);
        return {};
    }
    std::string url() const override {
        const char* uri = webkit_web_view_get_uri(m_impl.web_view);
        return uri ? uri : "";
    }
    std::expected<void, std::string> emit(const std::string& event,
                                          const std::string& payload_json) override {
        return emit_event(m_impl, event, payload_json);
    }
    // Asked of the inspector itself: it also opens from the page's context menu and closes from its own
    // window, neither of which passes through here. An open inspector has a web view of its own.
    std::expected<bool, std::string> is_devtools_open() override {
        return webkit_web_inspector_get_web_view(webkit_web_view_get_inspector(m_impl.web_view)) != nullptr;
    }
    void open_devtools() override {
        webkit_web_inspector_show(webkit_web_view_get_inspector(m_impl.web_view));
    }
    void close_devtools() override {
        webkit_web_inspector_close(webkit_web_view_get_inspector(m_impl.web_view));
    }

  private:
    GtkPlatform::Impl& m_impl;
};

// The launch is asynchronous and reports nothing to its caller; a failure only reaches the log
// from the completion callback.
void open_in_system(const char* uri) {
    g_app_info_launch_default_for_uri_async(
        uri, nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
                log::warn(log_target, std::string("cannot open a link in the system: ") + error->message);
                g_error_free(error);
            }
        },
        nullptr);
}

// The main web view stays on the app's own pages. A link clicked open in a new browsing context goes to the
// system's handler when it is a web, mail or phone address; nothing opens a second web view.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    // `data` is the `Impl` passed when the signal was connected in `create`.
    auto* impl = static_cast<GtkPlatform::Impl*>(data);
    // Response and other decision types return FALSE, which keeps WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Every new-window request is ignored. Only a clicked link that `opens_in_system` accepts is
    // passed on, so a window opened by script goes nowhere.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
            opens_in_system(uri)) {
            open_in_system(uri.c_str());
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (stays_in_view(uri, impl->app_origins))
        return FALSE;
    // This is a single-use exemption for one exact address (the test hooks set it). It is cleared
    // on first use, so a second navigation to the same address is refused.
    if (!impl->allowed_once.empty() && uri == impl->allowed_once) {
        impl->allowed_once.clear();
        return FALSE;
    }
    log::warn(log_target, "not following a navigation away from the app: " + uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Notifications are for the app's own pages; other permission requests keep WebKit's default answer.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    // Returning FALSE leaves non-notification requests to WebKit's default answer.
    if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
        return FALSE;
    auto* impl = static_cast<GtkPlatform::Impl*>(data);
    // The decision uses the view's current URI. A view with no URI is denied.
    const char* uri = webkit_web_view_get_uri(view);
    if (uri && is_app_origin(uri, impl->app_origins)) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

// Builds a fresh allowed list, with no denied list, and frees the list and each origin after
// handing them over.
void grant_notifications(WebKitWebContext* context, const std::vector<std::string>& origins) {
    GList* allowed = nullptr;
    for (const auto& origin : origins) {
        allowed = g_list_append(allowed, webkit_security_origin_new_for_uri(origin.c_str()));
    }
    webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

// Downloads (a generated share card, say) go to the user's download folder under a name the host picks.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const fs::path folder = special ? fs::path(special) : fs::path(g_get_home_dir()) / "Downloads";
    std::error_code ec;
    // Errors are ignored here; a folder that cannot be created shows up later as every name claim
    // failing.
    fs::create_directories(folder, ec);
    // Creating the file claims its name, so that downloads started together cannot pick the same one.
    const auto claim = [](const fs::path& p) {
        // `O_EXCL` makes the create fail with `EEXIST` when the name is already taken, in one
        // atomic step. `O_CLOEXEC` keeps the descriptor out of any process that replaces this one.
        const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return errno == EEXIST ? NameClaim::Exists : NameClaim::Failed;
        close(fd);
        return NameClaim::Claimed;
    };
    // A null suggestion is passed as an empty name. An empty result means `claim` never returned
    // `Claimed`.
    const auto destination = download_destination(folder, suggested ? suggested : "", claim);
    if (!destination) {
        log::warn(log_target, "download cancelled: no file name could be claimed in " + folder.string());
        webkit_download_cancel(download);
        return TRUE;
    }
    gchar* uri = g_filename_to_uri(destination->c_str(), nullptr, nullptr);
    if (!uri) {
        webkit_download_cancel(download);
        return TRUE;
    }
    // Without this, the download would fail on the file the claim just created.
    webkit_download_set_allow_overwrite(download, TRUE); // the claimed, empty file
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

// Wires each new download to the destination chooser and to a failure handler. That handler
// deletes whatever file the destination names, whether it is only claimed or partly written, and
// ignores removal errors.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload* failed, GError* error, gpointer) {
                         log::warn(log_target, std::string("download failed: ") + error->message);
                         if (const char* uri = webkit_download_get_destination(failed)) {
                             if (gchar* path = g_filename_from_uri(uri, nullptr, nullptr)) {
                                 std::error_code ec;
                                 fs::remove(path, ec);
                                 g_free(path);
                             }
                         }
                     }),
                     nullptr);
}

} // namespace

bool on_main_thread() {
    return std::this_thread::get_id() == g_main_thread;
}

// From the main thread the task runs synchronously before this returns. Otherwise it is boxed on
// the heap and run once by an idle source. The destroy notify frees the box even if the source is
// removed without running.
void post_to_main(std::function<void()> task) {
    if (on_main_thread()) {
        task();
        return;
    }
    auto* boxed = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Private: only `create` builds a `GtkPlatform`, after every widget exists.
GtkPlatform::GtkPlatform(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
GtkPlatform::~GtkPlatform() = default;

std::expected<std::unique_ptr<GtkPlatform>, std::string> GtkPlatform::create(const WindowConfig& config) {
    // The program name becomes the window's class (X11) and app id (Wayland): the desktop entry is matched
    // by it, and the window takes the entry's icon from the theme.
    g_set_prgname(config::bundle_identifier);
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected("cannot open a display for GTK");
    gtk_window_set_default_icon_name(config::bundle_identifier);
    // `create` must therefore run on the thread that later calls `run`, or every main-thread check
    // fails.
    g_main_thread = std::this_thread::get_id();
    auto impl = std::make_unique<Impl>();
    impl->paths = default_paths();
    impl->executable = posix::executable_path().value_or(fs::path());
    impl->app_origins = config.app_origins;
    // Copied into `Impl` before registration because the scheme callback gets the address of this
    // field.
    impl->scheme_handler = config.embedded_scheme.handler;

    // One persistent website-data directory, so local storage of the app origins survives restarts.
    const std::string data_dir = (impl->paths.app_data / "webview").string();
    const std::string cache_dir = (fs::path(g_get_user_cache_dir()) / config::bundle_identifier).string();
    // The context takes its own reference to the data manager, so the local one is dropped
    // straight away.
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    const char* scheme = config.embedded_scheme.name.c_str();
    // `Impl` lives on the heap and keeps its address when its `unique_ptr` moves into
    // `GtkPlatform`. No destroy notify is given, so the context must not outlive `Impl`.
    webkit_web_context_register_uri_scheme(context, scheme, serve_embedded, &impl->scheme_handler, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // The embedded scheme is treated as a secure origin and may take part in CORS requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    grant_notifications(context, impl->app_origins);
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // A focus session's completion sound starts when the countdown runs out, with no click to allow it.
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    // The view gets the context, content manager, autoplay policy and default content security
    // policy at construction. The local references to these are then dropped.
    impl->web_view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "website-policies",
        policies, "default-content-security-policy", config.content_security_policy.c_str(), nullptr));
    g_object_unref(policies);
    g_object_unref(context);
    // `install_bridge` and the test hooks get `content` before its last local reference is
    // released.
    install_bridge(*impl, content);
#ifdef TALLYWAY_TEST_HOOKS
    install_test_hooks(*impl, content);
#endif
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(impl->web_view);
    // Developer extras are on so the inspector can open from the context menu or through
    // `open_devtools`.
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    g_signal_connect(impl->web_view, "decide-policy", G_CALLBACK(on_decide_policy), impl.get());
    g_signal_connect(impl->web_view, "permission-request", G_CALLBACK(on_permission_request), impl.get());

    impl->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(impl->window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(impl->window), config.width, config.height);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    // Only the minimum size is applied; the flag makes GDK ignore the other fields of `hints`.
    gtk_window_set_geometry_hints(GTK_WINDOW(impl->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    impl->accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(impl->window), impl->accelerators);
    impl->layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Packed at the end with expand and fill, the web view takes all remaining space and leaves
    // the start of the box for other widgets.
    gtk_box_pack_end(GTK_BOX(impl->layout), GTK_WIDGET(impl->web_view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(impl->window), impl->layout);
    // Closing the main window ends the application.
    g_signal_connect(impl->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         // After destruction `window` and `web_view` are null, so `main_window`
                         // returns null and `set_app_menu` refuses. `gtk_main_quit` makes `run`
                         // return.
                         auto* self = static_cast<Impl*>(data);
                         self->window = nullptr;
                         self->web_view = nullptr;
                         gtk_main_quit();
                     }),
                     impl.get());
    impl->window_handle = std::make_unique<GtkWindowHandle>(*impl);

    // The first page starts loading before the window is shown.
    webkit_web_view_load_uri(impl->web_view, config.initial_url.c_str());
    gtk_widget_show_all(impl->window);
    return std::unique_ptr<GtkPlatform>(new GtkPlatform(std::move(impl)));
}

void GtkPlatform::run() {
    gtk_main();
}

Window* GtkPlatform::main_window() {
    // Null once the window's destroy handler has cleared `window`.
    return m_impl->window ? m_impl->window_handle.get() : nullptr;
}

const Paths& GtkPlatform::paths() const {
    return m_impl->paths;
}

void GtkPlatform::run_on_main(std::function<void()> task) {
    post_to_main(std::move(task));
}

std::expected<void, std::string>
GtkPlatform::create_tray_item(const TrayItemSpec& spec, std::function<void(const TrayEvent&)> on_event) {
    // Only one tray item is allowed; a second call fails without touching the first.
    if (m_impl->tray)
        return std::unexpected("the tray item exists already");
    // RGBA needs four bytes per pixel: a 16×16 icon must carry 16 × 16 × 4 = 1024 bytes. Casting
    // `width` to `size_t` first makes the product use `size_t` instead of `int`.
    if (spec.icon.width <= 0 || spec.icon.height <= 0 ||
        spec.icon.rgba.size() != static_cast<size_t>(spec.icon.width) * spec.icon.height * 4) {
        return std::unexpected("tray icon pixels do not match its size");
    }
    m_impl->tray = std::make_unique<SniTrayItem>(spec, std::move(on_event));
    m_impl->tray->publish();
    return {};
}

TrayItem* GtkPlatform::tray_item(const std::string& id) {
    // Null when there is no tray item or its id differs.
    return m_impl->tray && m_impl->tray->id() == id ? m_impl->tray.get() : nullptr;
}

std::expected<void, std::string>
GtkPlatform::set_app_menu(const MenuBar& menu, std::function<void(const std::string& id)> on_item) {
    if (!m_impl->window)
        return std::unexpected("the main window is gone");
    // The handler is replaced before `install_menu_bar` runs, so it stays replaced even when
    // installing fails.
    m_impl->menu_handler = std::move(on_item);
    return install_menu_bar(*m_impl, menu);
}

void GtkPlatform::set_command_handler(CommandHandler handler) {
    m_impl->command_handler = std::move(handler);
}

std::expected<void, std::string> GtkPlatform::restart() {
    if (m_impl->executable.empty())
        return std::unexpected("cannot restart: the running binary is unknown");
    // Whatever `posix::replace_process` returns is wrapped as the failure message, so this method
    // never reports success.
    return std::unexpected(posix::replace_process(m_impl->executable));
}

namespace {

// `Info`, and any value outside the enum, fall through to `GTK_MESSAGE_INFO`.
GtkMessageType message_type(DialogKind kind) {
    switch (kind) {
    case DialogKind::Warning:
        return GTK_MESSAGE_WARNING;
    case DialogKind::Error:
        return GTK_MESSAGE_ERROR;
    case DialogKind::Info:
        break;
    }
    return GTK_MESSAGE_INFO;
}

// Runs `body` on the main thread and waits for it; from the main thread it runs at once.
bool on_main_and_wait(std::function<bool()> body) {
    // Run directly on the main thread, since queuing there and waiting would block the loop that
    // must run the task.
    if (on_main_thread())
        return body();
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    bool result = false;
    // The lambda captures this frame's locals by reference. That holds only because this thread
    // waits below until `done` is set.
    post_to_main([&] {
        const bool value = body();
        std::lock_guard lock(mutex);
        result = value;
        done = true;
        done_cv.notify_one();
    });
    std::unique_lock lock(mutex);
    // The predicate covers a notify that arrives before the wait starts and any spurious wake-up.
    // The wait never ends if the main loop is not running.
    done_cv.wait(lock, [&] { return done; });
    return result;
}

} // namespace

void GtkPlatform::show_message(const MessageDialog& dialog) {
    on_main_and_wait([&] {
        // The dialog has the main window as parent while it exists. The `"%s"` format keeps the
        // text from being read as a format string.
        GtkWidget* d =
            gtk_message_dialog_new(m_impl->window ? GTK_WINDOW(m_impl->window) : nullptr, GTK_DIALOG_MODAL,
                                   message_type(dialog.kind), GTK_BUTTONS_OK, "%s", dialog.text.c_str());
        gtk_window_set_title(GTK_WINDOW(d), dialog.title.c_str());
        gtk_dialog_run(GTK_DIALOG(d));
        gtk_widget_destroy(d);
        return true;
    });
}

bool GtkPlatform::ask(const AskDialog& dialog) {
    return on_main_and_wait([&] {
        GtkWidget* d =
            gtk_message_dialog_new(m_impl->window ? GTK_WINDOW(m_impl->window) : nullptr, GTK_DIALOG_MODAL,
                                   message_type(dialog.kind), GTK_BUTTONS_NONE, "%s", dialog.text.c_str());
        gtk_window_set_title(GTK_WINDOW(d), dialog.title.c_str());
        gtk_dialog_add_button(GTK_DIALOG(d), dialog.decline_label.c_str(), GTK_RESPONSE_REJECT);
        gtk_dialog_add_button(GTK_DIALOG(d), dialog.accept_label.c_str(), GTK_RESPONSE_ACCEPT);
        // Any response other than accept counts as declined, including closing the dialog without
        // choosing a button.
        const bool accepted = gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_ACCEPT;
        gtk_widget_destroy(d);
        return accepted;
    });
}

} // namespace app_lib::platform::gtk
