/* The reference for start-up: a bare GTK window with one WebKitGTK view loading one HTML
 * string, nothing else. The page reports its first contentful paint (wall-clock ms, from
 * the paint timing entry) through a script message; the program prints it and quits.
 * With --stay it keeps running after the paint (for its memory to be measured).
 * usage: bare_window [--stay]   (prints "paint <epoch-ms> origin <epoch-ms>": the paint and
 * the page's navigation start, for the start-up phases) */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char* kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>Bare</title></head>"
    "<body><h1>A bare page</h1><p>One paragraph of text.</p><script>"
    "new PerformanceObserver((list) => {"
    "  for (const e of list.getEntries()) if (e.name === 'first-contentful-paint')"
    "    window.webkit.messageHandlers.bare.postMessage((performance.timeOrigin + e.startTime) + ' origin ' + performance.timeOrigin);"
    "}).observe({ type: 'paint', buffered: true });"
    "</script></body></html>";

static gboolean stay;

static void on_paint(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data) {
    (void)manager;
    (void)data;
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    printf("paint %s\n", text);
    fflush(stdout);
    g_free(text);
    if (!stay) gtk_main_quit();
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    stay = argc > 1 && strcmp(argv[1], "--stay") == 0;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    g_signal_connect(manager, "script-message-received::bare", G_CALLBACK(on_paint), NULL);
    webkit_user_content_manager_register_script_message_handler(manager, "bare");
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
