// The application's windows: a GTK window holding one web view of the shared context,
// registered under its label. The last window to go ends the event loop.
#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "framework/logging.h"
#include "shell/menu_bar.h"
#include "shell/shell.h"

namespace quillory_lib::shell {
namespace {

// Guards `g_labels`, letting `window_labels_snapshot` hand out copies without touching
// `shell().windows`.
std::mutex g_labels_mutex;
std::vector<std::string> g_labels;  // mirror of the open windows for other threads

// Rebuilt from scratch after each change to `shell().windows`, so the mirror keeps the same order.
void publish_labels() {
    std::lock_guard lock(g_labels_mutex);
    g_labels.clear();
    for (const auto& w : shell().windows) g_labels.push_back(w->label);
}

// Always returns TRUE, so GTK's own handler never destroys the window; it goes only through
// `destroy_window` or the page. Once `closing` is set, the close-request event is skipped.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    // A page that guards unsaved work listens for the request and destroys the window itself.
    if (!w->closing && w->listened.contains(kCloseRequestedEvent)) {
        emit_to_window(w, kCloseRequestedEvent, nlohmann::ordered_json::object({{"label", w->label}}));
        return TRUE;
    }
    destroy_window(w);
    return TRUE;
}

// The page closing itself is treated like a destroy.
void on_view_close(WebKitWebView*, gpointer data) { destroy_window(static_cast<ShellWindow*>(data)); }

// A URL already on the app's own scheme passes unchanged; anything else is taken as a path under
// `kAppOrigin` with leading slashes dropped, e.g. "//a/b.html" becomes "<origin>/a/b.html".
std::string page_uri(const std::string& url) {
    if (url.starts_with("quillory://")) return url;
    std::string_view rest(url);
    while (rest.starts_with("/")) rest.remove_prefix(1);
    return fmt::format("{}/{}", kAppOrigin, rest);
}

}  // namespace

std::vector<std::string> window_labels_snapshot() {
    std::lock_guard lock(g_labels_mutex);
    return g_labels;
}

// Linear search returning the first match or null; `create_window` keeps labels unique.
ShellWindow* find_window(std::string_view label) {
    for (auto& w : shell().windows) {
        if (w->label == label) return w.get();
    }
    return nullptr;
}

AppResult<ShellWindow*> create_window(const WindowConfig& config) {
    Shell& s = shell();
    // A duplicate label is refused before any GTK or WebKit object is made.
    if (find_window(config.label)) {
        return std::unexpected(AppError::other(fmt::format("a window with the label `{}` already exists", config.label)));
    }
    auto owned = std::make_unique<ShellWindow>();
    ShellWindow* w = owned.get();
    w->label = config.label;

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    // Turns off developer tools, script-opened windows and swipe navigation; the view holds its
    // own reference, so ours is dropped right after.
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, nullptr);
    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.web_context, "user-content-manager",
                                           manager, "settings", settings, "is-controlled-by-automation",
                                           s.automation && config.label == "main", nullptr));
    g_object_unref(settings);
    // Messaging is attached before our reference to the manager is dropped; the view keeps the
    // manager alive.
    attach_ipc(w, manager);
    g_object_unref(manager);

    w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(w->window, config.title.c_str());
    gtk_window_set_default_size(w->window, config.width, config.height);
    gtk_window_set_resizable(w->window, config.resizable);
    gtk_window_set_decorated(w->window, config.decorations);
    gtk_window_set_role(w->window, config.label.c_str());
    // A vertical box, so the application menu can stand above the page.
    w->box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_box_pack_end(w->box, GTK_WIDGET(w->view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->box));
    attach_menu_bar(w);

    // Every handler gets `w` as its data, which is what `destroy_window` disconnects by.
    g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete_event), w);
    g_signal_connect(w->view, "close", G_CALLBACK(on_view_close), w);
    g_signal_connect(w->view, "script-dialog", G_CALLBACK(on_script_dialog), w);
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w);
    g_signal_connect(w->view, "load-changed", G_CALLBACK(on_load_changed), w);
    g_signal_connect(w->view, "load-failed", G_CALLBACK(on_load_failed), w);

    // Registered and published before the page loads, so lookups by label made while it loads find
    // it.
    s.windows.push_back(std::move(owned));
    publish_labels();

    webkit_web_view_load_uri(w->view, page_uri(config.url).c_str());
    if (config.maximized) gtk_window_maximize(w->window);
    if (config.fullscreen) gtk_window_fullscreen(w->window);
    // A hidden window still has its box and view shown, so showing the window later reveals the
    // page.
    if (config.visible) {
        gtk_widget_show_all(GTK_WIDGET(w->window));
        if (config.focus) gtk_window_present(w->window);
    } else {
        gtk_widget_show(GTK_WIDGET(w->box));
        gtk_widget_show(GTK_WIDGET(w->view));
    }
    gtk_widget_grab_focus(GTK_WIDGET(w->view));
    logging::debug("quillory_lib::shell", "window created", {logging::Field("label", w->label)});
    return w;
}

// Unknown or already-destroyed windows are ignored, so a second destroy for the same window is
// harmless.
void destroy_window(ShellWindow* w) {
    Shell& s = shell();
    const auto it = std::find_if(s.windows.begin(), s.windows.end(), [&](const auto& p) { return p.get() == w; });
    if (it == s.windows.end()) return;
    // Taken out of the list and the label mirror before GTK teardown; the `ShellWindow` itself is
    // freed only when `owned` leaves scope, after the widget is gone.
    std::unique_ptr<ShellWindow> owned = std::move(*it);
    s.windows.erase(it);
    publish_labels();
    // Handlers are cut first so signals raised while the widgets are destroyed cannot reach this
    // window.
    g_signal_handlers_disconnect_by_data(owned->window, owned.get());
    g_signal_handlers_disconnect_by_data(owned->view, owned.get());
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(owned->view), owned.get());
    for (WebKitScriptMessageReply* reply : owned->dropped) webkit_script_message_reply_unref(reply);
    gtk_widget_destroy(GTK_WIDGET(owned->window));
    // Closing the last window ends the GTK main loop.
    if (s.windows.empty()) gtk_main_quit();
}

}  // namespace quillory_lib::shell
