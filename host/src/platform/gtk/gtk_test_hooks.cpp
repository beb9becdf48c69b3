// Hooks for the desktop suite, each off unless its environment variable is set:
//   TALLYWAY_TRACE_LOADS        prints "page loaded: URL" for each finished load, then "page text: …" each
//                               time the page's text changes until it has held still for a second; and
//                               "bridge command: NAME" for each command a page of the app sends
//   TALLYWAY_TEST_PAGE_SCRIPT   a script file run in every loaded page; the page prints lines with
//                               window.webkit.messageHandlers.tallywayTestReport.postMessage(value)
//                               ("page report: JSON")
//   TALLYWAY_TEST_OPEN_URL      an address the window loads once, after the first page of the app has loaded,
//                               even when it is not part of the app (to try the bridge from a foreign page)
//   TALLYWAY_TEST_MENU_ITEMS    menu item labels ("|" between them, mnemonics left out) activated in order
//                               through the menu bar, after the first page of the app has loaded; prints
//                               "menu activated: LABEL", and "about dialog: NAME VERSION" for an about dialog
//                               that is open afterwards
//   TALLYWAY_TEST_STDIN_COMMANDS  reads commands from standard input, one a line, after the first page of the
//                               app has loaded: "menu LABEL" activates a menu item as above; "close inspector
//                               window" closes the developer tools from their own window, as its close button
//                               does; "devtools state" prints "devtools open: yes|no", the host's own answer;
//                               "script JS" runs JS in the page.
//                               Prints "inspector shown: docked|window" and "inspector closed" as the
//                               inspector comes and goes
#include "platform/gtk/gtk_internal.h"
#include "platform/url_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace app_lib::platform::gtk {

namespace {

// The text watch of one load; a newer load stops it.
struct TextWatch {
    bool stopped = false;
    int ticks = 0;
    int still_ticks = 0;
    std::string last;
};

constexpr guint k_text_poll_ms = 250;
constexpr int k_text_poll_ticks = 240; // a minute at most
constexpr int k_text_still_ticks = 4;  // a second without change ends it

struct HookState {
    GtkPlatform::Impl* impl = nullptr;
    bool trace = false;
    std::shared_ptr<TextWatch> text_watch;
    std::string page_script;
    std::string open_url;
    std::vector<std::string> menu_items;
    bool stdin_commands = false;
    GIOChannel* input = nullptr; // standard input, once the first app page has loaded
};

void print_line(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void on_text(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::shared_ptr<TextWatch>> watch(static_cast<std::shared_ptr<TextWatch>*>(data));
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    if (!value)
        return;
    char* text = jsc_value_to_string(value);
    TextWatch& w = **watch;
    if (!w.stopped && *text && w.last != text) {
        w.last = text;
        w.still_ticks = 0;
        print_line(std::string("page text: ") + text);
    }
    g_free(text);
    g_object_unref(value);
}

// The page's text appears when its scripts have rendered, some time after the load: it is read every quarter
// second and printed whenever it changes.
void watch_text(WebKitWebView* view, HookState& hooks) {
    if (hooks.text_watch)
        hooks.text_watch->stopped = true;
    hooks.text_watch = std::make_shared<TextWatch>();
    struct Timer {
        WebKitWebView* view;
        std::shared_ptr<TextWatch> watch;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, k_text_poll_ms,
        [](gpointer data) -> gboolean {
            auto* timer = static_cast<Timer*>(data);
            TextWatch& w = *timer->watch;
            if (w.stopped || ++w.ticks > k_text_poll_ticks ||
                (!w.last.empty() && ++w.still_ticks > k_text_still_ticks)) {
                return G_SOURCE_REMOVE;
            }
            webkit_web_view_evaluate_javascript(timer->view, "document.body ? document.body.innerText : ''",
                                                -1, nullptr, nullptr, nullptr, on_text,
                                                new std::shared_ptr<TextWatch>(timer->watch));
            return G_SOURCE_CONTINUE;
        },
        new Timer{WEBKIT_WEB_VIEW(g_object_ref(view)), hooks.text_watch},
        [](gpointer data) {
            auto* timer = static_cast<Timer*>(data);
            g_object_unref(timer->view);
            delete timer;
        });
}

std::string without_mnemonics(const char* label) {
    std::string out;
    for (const char* c = label ? label : ""; *c; ++c) {
        if (*c != '_')
            out += *c;
    }
    return out;
}

GtkMenuItem* find_menu_item(GtkWidget* shell, const std::string& label) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    GtkMenuItem* found = nullptr;
    for (GList* child = children; child && !found; child = child->next) {
        if (!GTK_IS_MENU_ITEM(child->data))
            continue;
        auto* item = GTK_MENU_ITEM(child->data);
        if (without_mnemonics(gtk_menu_item_get_label(item)) == label)
            found = item;
        else if (GtkWidget* submenu = gtk_menu_item_get_submenu(item))
            found = find_menu_item(submenu, label);
    }
    g_list_free(children);
    return found;
}

void print_about_dialogs() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        if (GTK_IS_ABOUT_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
            auto* about = GTK_ABOUT_DIALOG(w->data);
            const char* name = gtk_about_dialog_get_program_name(about);
            const char* version = gtk_about_dialog_get_version(about);
            print_line(std::string("about dialog: ") + (name ? name : "") + " " + (version ? version : ""));
        }
    }
    g_list_free(windows);
}

void activate_menu_item(HookState& hooks, const std::string& label) {
    GtkMenuItem* item = hooks.impl->menu_bar ? find_menu_item(hooks.impl->menu_bar, label) : nullptr;
    if (!item) {
        print_line("menu item not found: " + label);
        return;
    }
    print_line("menu activated: " + label);
    gtk_menu_item_activate(item);
    print_about_dialogs();
}

void activate_menu_items(HookState& hooks) {
    const std::vector<std::string> labels = std::move(hooks.menu_items);
    hooks.menu_items.clear();
    for (const auto& label : labels)
        activate_menu_item(hooks, label);
}

// What the user's click on the inspector window's close button does: the window is asked to close (its
// delete-event), and WebKit closes the inspector without the host hearing of it. A docked inspector has no
// window of its own; it is detached first, as its own "detach" button would.
void close_inspector_window(HookState& hooks) {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(hooks.impl->web_view);
    if (!webkit_web_inspector_get_web_view(inspector)) {
        print_line("no inspector window");
        return;
    }
    if (webkit_web_inspector_is_attached(inspector))
        webkit_web_inspector_detach(inspector);
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(webkit_web_inspector_get_web_view(inspector)));
    if (!GTK_IS_WINDOW(top) || top == hooks.impl->window) {
        print_line("no inspector window");
        return;
    }
    print_line("closing the inspector window");
    gtk_window_close(GTK_WINDOW(top));
}

void run_command(HookState& hooks, const std::string& line) {
    if (line.starts_with("menu ")) {
        activate_menu_item(hooks, line.substr(5));
    } else if (line == "close inspector window") {
        close_inspector_window(hooks);
    } else if (line.starts_with("script ")) {
        webkit_web_view_evaluate_javascript(hooks.impl->web_view, line.c_str() + 7, -1, nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    } else if (line == "devtools state") {
        const auto open = hooks.impl->window_handle->is_devtools_open();
        print_line(std::string("devtools open: ") + (open && *open ? "yes" : "no"));
    } else {
        print_line("unknown test command: " + line);
    }
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data) {
    auto* hooks = static_cast<HookState*>(data);
    gchar* text = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_AGAIN)
        return G_SOURCE_CONTINUE;
    if (status != G_IO_STATUS_NORMAL)
        return G_SOURCE_REMOVE;
    std::string line(text, length);
    g_free(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (!line.empty())
        run_command(*hooks, line);
    return G_SOURCE_CONTINUE;
}

void read_commands(HookState& hooks) {
    hooks.input = g_io_channel_unix_new(0);
    g_io_add_watch(hooks.input, GIOCondition(G_IO_IN | G_IO_HUP), on_input, &hooks);
}

// The command handler is in place once the main loop runs, before any page can send a command.
void trace_commands(GtkPlatform::Impl& impl) {
    g_idle_add_once(
        [](gpointer data) {
            auto& impl = *static_cast<GtkPlatform::Impl*>(data);
            if (!impl.command_handler) {
                print_line("bridge commands not traced: no command handler yet");
                return;
            }
            impl.command_handler = [inner = std::move(impl.command_handler)](const std::string& command,
                                                                             const std::string& args,
                                                                             CommandReply reply) {
                print_line("bridge command: " + command);
                inner(command, args, std::move(reply));
            };
        },
        &impl);
}

void report_inspector(WebKitWebView* view) {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    const auto shown = +[](WebKitWebInspector*, gpointer where) -> gboolean {
        print_line(std::string("inspector shown: ") + static_cast<const char*>(where));
        return FALSE;
    };
    // Docked in the main window, or in a window of its own.
    g_signal_connect(inspector, "attach", G_CALLBACK(shown), const_cast<char*>("docked"));
    g_signal_connect(inspector, "open-window", G_CALLBACK(shown), const_cast<char*>("window"));
    g_signal_connect(inspector, "closed",
                     G_CALLBACK(+[](WebKitWebInspector*, gpointer) { print_line("inspector closed"); }),
                     nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    auto* hooks = static_cast<HookState*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    if (hooks->trace) {
        print_line(std::string("page loaded: ") + (uri ? uri : ""));
        watch_text(view, *hooks);
    }
    if (!hooks->page_script.empty()) {
        webkit_web_view_evaluate_javascript(view, hooks->page_script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    }
    if (!hooks->open_url.empty() && uri && is_app_origin(uri, hooks->impl->app_origins)) {
        hooks->impl->allowed_once = hooks->open_url;
        webkit_web_view_load_uri(view, hooks->open_url.c_str());
        hooks->open_url.clear();
    }
    if (!hooks->menu_items.empty() && uri && is_app_origin(uri, hooks->impl->app_origins))
        activate_menu_items(*hooks);
    if (hooks->stdin_commands && !hooks->input && uri && is_app_origin(uri, hooks->impl->app_origins))
        read_commands(*hooks);
}

} // namespace

void install_test_hooks(GtkPlatform::Impl& impl, WebKitUserContentManager* content) {
    auto* hooks = new HookState;
    hooks->impl = &impl;
    hooks->trace = std::getenv("TALLYWAY_TRACE_LOADS") != nullptr;
    if (hooks->trace)
        trace_commands(impl);
    if (const char* file = std::getenv("TALLYWAY_TEST_PAGE_SCRIPT")) {
        std::ifstream in(file, std::ios::binary);
        hooks->page_script.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        g_signal_connect(content, "script-message-received::tallywayTestReport",
                         G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
                             char* json = jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0);
                             print_line(std::string("page report: ") + (json ? json : "null"));
                             g_free(json);
                         }),
                         nullptr);
        webkit_user_content_manager_register_script_message_handler(content, "tallywayTestReport");
    }
    if (const char* url = std::getenv("TALLYWAY_TEST_OPEN_URL"))
        hooks->open_url = url;
    if (const char* items = std::getenv("TALLYWAY_TEST_MENU_ITEMS")) {
        const std::string list = items;
        for (size_t start = 0; start <= list.size();) {
            const size_t bar = std::min(list.find('|', start), list.size());
            if (bar > start)
                hooks->menu_items.push_back(list.substr(start, bar - start));
            start = bar + 1;
        }
    }
    if (std::getenv("TALLYWAY_TEST_STDIN_COMMANDS")) {
        hooks->stdin_commands = true;
        report_inspector(impl.web_view);
    }
    if (!hooks->trace && hooks->page_script.empty() && hooks->open_url.empty() && hooks->menu_items.empty() &&
        !hooks->stdin_commands) {
        delete hooks;
        return;
    }
    g_signal_connect_data(
        impl.web_view, "load-changed", G_CALLBACK(on_load_changed), hooks,
        [](gpointer data, GClosure*) { delete static_cast<HookState*>(data); }, GConnectFlags{});
}

} // namespace app_lib::platform::gtk
