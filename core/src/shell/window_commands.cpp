// The window and web-view commands a page may call: showing, focusing, titling, dragging,
// maximising and closing its window, and opening further windows.
#include <fmt/format.h>

#include <memory>

#include "shell/shell.h"

namespace quillory_lib::shell {
namespace {

// Window commands act on the window named in the arguments, else on the caller.
ShellWindow* target_of(ShellWindow* caller, const nlohmann::ordered_json& args) {
    // The label wins only when present and a string; a missing or non-string label falls back to
    // the caller, while a string naming no open window yields null.
    if (const auto it = args.find("label"); it != args.end() && it->is_string()) {
        return find_window(it->get<std::string>());
    }
    return caller;
}

// Destroying a web view inside its own message handler is not safe: finish the
// request first, then let the window go.
void destroy_later(const std::string& label) {
    // The label is copied to the heap and owned again by the unique_ptr inside the callback, so it
    // is freed on the one run. The window is looked up by label at that point, so one already
    // destroyed in the meantime is skipped.
    g_idle_add(
        [](gpointer data) -> gboolean {
            std::unique_ptr<std::string> l(static_cast<std::string*>(data));
            if (ShellWindow* w = find_window(*l)) destroy_window(w);
            return G_SOURCE_REMOVE;
        },
        new std::string(label));
}

// Starts a window move from wherever the default pointer is now, using the current event time;
// without a seat or pointer it does nothing.
void start_dragging(ShellWindow* w) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w->window));
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(w->window, GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
}

// Always returns true, so the command counts as handled even when refused; the outcome travels
// only through `reply`.
bool create_webview_window(const nlohmann::ordered_json& args, Reply& reply) {
    // Missing options become an empty object, giving an empty label that fails the prefix check
    // below.
    const nlohmann::ordered_json options = args.value("options", nlohmann::ordered_json::object());
    const std::string label = options.value("label", std::string());
    // Further windows carry "quillory-" labels, so the capability covers them too.
    if (!label.starts_with("quillory-")) {
        reply(false, fmt::format("window label `{}` must begin with \"quillory-\"", label));
        return true;
    }
    // Each option falls back to the default written beside it, e.g. no "width" gives 1200.
    WindowConfig config{
        .label = label,
        .url = options.value("url", std::string("index.html")),
        .title = options.value("title", std::string("Quillory")),
        .width = options.value("width", 1200),
        .height = options.value("height", 800),
        .resizable = options.value("resizable", true),
        .maximized = options.value("maximized", false),
        .fullscreen = options.value("fullscreen", false),
        .decorations = options.value("decorations", true),
        .visible = options.value("visible", true),
        .focus = options.value("focus", true),
    };
    // This fails, for instance, when the label is already taken by an open window.
    auto created = create_window(config);
    if (!created) {
        reply(false, created.error().to_string());
        return true;
    }
    reply(true, nullptr);
    return true;
}

}  // namespace

// Returns false, without replying, for commands it does not know. Commands that answer a value
// reply and return early; the rest fall through to one shared empty success reply.
bool run_window_command(ShellWindow* caller, const std::string& plugin, const std::string& command,
                        const nlohmann::ordered_json& args, Reply& reply) {
    if (plugin == "webview") {
        if (command == "create_webview_window") return create_webview_window(args, reply);
        if (command == "get_all_webviews") {
            nlohmann::ordered_json labels = nlohmann::ordered_json::array();
            // Each web view is reported under its window's label, given twice.
            for (const auto& w : shell().windows) labels.push_back({{"label", w->label}, {"windowLabel", w->label}});
            reply(true, labels);
            return true;
        }
        return false;
    }

    // Needs no target window, so it is answered before the label is resolved.
    if (command == "get_all_windows") {
        nlohmann::ordered_json labels = nlohmann::ordered_json::array();
        for (const auto& w : shell().windows) labels.push_back(w->label);
        reply(true, labels);
        return true;
    }
    ShellWindow* w = target_of(caller, args);
    if (!w) {
        reply(false, "window not found");
        return true;
    }
    GtkWindow* gw = w->window;
    if (command == "show") {
        gtk_widget_show_all(GTK_WIDGET(gw));
    } else if (command == "set_focus") {
        gtk_window_present(gw);
    } else if (command == "set_title") {
        // A missing "value" sets an empty title.
        gtk_window_set_title(gw, args.value("value", std::string()).c_str());
    } else if (command == "title") {
        const char* title = gtk_window_get_title(gw);
        // A window with no title answers with an empty string rather than null.
        reply(true, title ? title : "");
        return true;
    } else if (command == "start_dragging") {
        start_dragging(w);
    } else if (command == "internal_toggle_maximize") {
        if (gtk_window_is_maximized(gw)) {
            gtk_window_unmaximize(gw);
        } else {
            gtk_window_maximize(gw);
        }
    } else if (command == "is_maximized") {
        reply(true, static_cast<bool>(gtk_window_is_maximized(gw)));
        return true;
    } else if (command == "is_focused") {
        reply(true, static_cast<bool>(gtk_window_is_active(gw)));
        return true;
    } else if (command == "is_visible") {
        reply(true, static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(gw))));
        return true;
    } else if (command == "scale_factor") {
        reply(true, gtk_widget_get_scale_factor(GTK_WIDGET(gw)));
        return true;
    } else if (command == "inner_size" || command == "outer_size") {
        int width = 0, height = 0;
        gtk_window_get_size(gw, &width, &height);
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(gw));
        reply(true, {{"width", width * scale}, {"height", height * scale}});
        return true;
    } else if (command == "close") {
        // As if the user had asked: a page that guards unsaved work gets its say.
        if (w->listened.contains(kCloseRequestedEvent)) {
            // The window stays open here; the page decides whether to destroy it.
            emit_to_window(w, kCloseRequestedEvent, {{"label", w->label}});
        } else {
            destroy_later(w->label);
        }
    } else if (command == "destroy") {
        // Unlike "close", this skips the close-request event entirely.
        destroy_later(w->label);
    } else {
        return false;
    }
    reply(true, nullptr);
    return true;
}

}  // namespace quillory_lib::shell
