// Hooks for the desktop suite, each off unless its environment variable is set:
//   TALLYWAY_TRACE_LOADS        prints "page loaded: URL" for each finished load, then "page text: …" each
//                               time the page's text changes until it has held still for a second
//   TALLYWAY_TEST_PAGE_SCRIPT   a script file run in every loaded page; the page prints lines with
//                               window.webkit.messageHandlers.tallywayTestReport.postMessage(value)
//                               ("page report: JSON")
//   TALLYWAY_TEST_OPEN_URL      an address the window loads once, after the first page of the app has loaded,
//                               even when it is not part of the app (to try the bridge from a foreign page)
//   TALLYWAY_TEST_MENU_ITEMS    menu item labels ("|" between them, mnemonics left out) activated in order
//                               through the menu bar, after the first page of the app has loaded; prints
//                               "menu activated: LABEL", and "about dialog: NAME VERSION" for an about dialog
//                               that is open afterwards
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

void activate_menu_items(HookState& hooks) {
    const std::vector<std::string> labels = std::move(hooks.menu_items);
    hooks.menu_items.clear();
    for (const auto& label : labels) {
        GtkMenuItem* item = hooks.impl->menu_bar ? find_menu_item(hooks.impl->menu_bar, label) : nullptr;
        if (!item) {
            print_line("menu item not found: " + label);
            continue;
        }
        print_line("menu activated: " + label);
        gtk_menu_item_activate(item);
        print_about_dialogs();
    }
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
}

} // namespace

void install_test_hooks(GtkPlatform::Impl& impl, WebKitUserContentManager* content) {
    auto* hooks = new HookState;
    hooks->impl = &impl;
    hooks->trace = std::getenv("TALLYWAY_TRACE_LOADS") != nullptr;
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
    if (!hooks->trace && hooks->page_script.empty() && hooks->open_url.empty() && hooks->menu_items.empty()) {
        delete hooks;
        return;
    }
    g_signal_connect_data(
        impl.web_view, "load-changed", G_CALLBACK(on_load_changed), hooks,
        [](gpointer data, GClosure*) { delete static_cast<HookState*>(data); }, GConnectFlags{});
}

} // namespace app_lib::platform::gtk
