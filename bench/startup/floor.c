// The floor the host's start-up is measured against: one GTK window with one web view showing the UI bundle
// from a folder through a custom scheme, and nothing else. It runs the page script given on the command line
// after each load and prints the page's reports as "page report: JSON", as the host's test hooks do.
// Usage: floor DIST_DIR PAGE_SCRIPT
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

// Folder the floor scheme serves from; set once in main from argv[1] before the first load starts.
static const char* root;
// Whole text of the page script file, read in main and evaluated after every finished load.
static char* page_script;

// Picks a MIME type by file suffix; for an unlisted suffix it returns NULL, and serve passes that
// NULL on as the type.
static const char* type_of(const char* path) {
    static const char* types[][2] = {
        {".html", "text/html"},    {".js", "text/javascript"}, {".css", "text/css"},
        {".svg", "image/svg+xml"}, {".png", "image/png"},      {".json", "application/json"},
        {".woff2", "font/woff2"},  {".mp3", "audio/mpeg"},     {".ico", "image/x-icon"}};
    for (size_t i = 0; i < G_N_ELEMENTS(types); ++i)
        if (g_str_has_suffix(path, types[i][0]))
            return types[i][1];
    return NULL;
}

static void serve(WebKitURISchemeRequest* request, gpointer unused) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    GError* error = NULL;
    // Any path containing "..", even inside a name such as "a..b", is answered as not found
    // without touching the disk.
    if (!path || strstr(path, "..")) {
        error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    char* file = g_str_has_suffix(path, "/") ? g_build_filename(root, path, "index.html", NULL)
                                             : g_build_filename(root, path, NULL);
    GFile* handle = g_file_new_for_path(file);
    GFileInputStream* stream = g_file_read(handle, NULL, &error);
    if (stream) {
        // The size tells WebKit the length up front; if the query fails, -1 is passed to mean
        // unknown.
        GFileInfo* info = g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, NULL, NULL);
        webkit_uri_scheme_request_finish(request, G_INPUT_STREAM(stream),
                                         info ? g_file_info_get_size(info) : -1, type_of(file));
        g_clear_object(&info);
        // The request has been handed the stream, so only the local reference is dropped here.
        g_object_unref(stream);
    } else {
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
    g_object_unref(handle);
    g_free(file);
}

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer unused) {
    // Runs on every finished load, including reloads and later navigations, not only the first.
    if (event == WEBKIT_LOAD_FINISHED)
        webkit_web_view_evaluate_javascript(view, page_script, -1, NULL, NULL, NULL, NULL, NULL);
}

static void on_report(WebKitUserContentManager* content, WebKitJavascriptResult* result, gpointer unused) {
    // The message value is turned into JSON; a NULL result prints as null, so each message still
    // gives exactly one line.
    char* json = jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0);
    printf("page report: %s\n", json ? json : "null");
    // Flushed per report so a reader on a pipe sees each line at once rather than when the buffer
    // fills.
    fflush(stdout);
    g_free(json);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    // Exits with 2 both on a wrong argument count and when the script file cannot be read.
    if (argc != 3 || !g_file_get_contents(argv[2], &page_script, NULL, NULL)) {
        fprintf(stderr, "usage: floor DIST_DIR PAGE_SCRIPT\n");
        return 2;
    }
    root = argv[1];
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "floor", serve, NULL, NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marking the scheme secure and CORS-enabled lets pages on it use what browsers keep for
    // secure origins and make cross-origin fetches.
    webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The signal detail must match the handler name registered next, or on_report never fires.
    g_signal_connect(content, "script-message-received::tallywayTestReport", G_CALLBACK(on_report), NULL);
    webkit_user_content_manager_register_script_message_handler(content, "tallywayTestReport");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, NULL));
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    // Starting URL; its trailing slash makes serve return app/tasks/index.html.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/app/tasks/");
    gtk_main();
    return 0;
}
