// The driver's reach beyond the one page it controls: the native menu bar of any window
// (its items chosen as a click chooses them, its texts read back from the widgets) and
// a script run in another window's page. Nothing here exists without automation.
//
//   menu_activate {label?, id}: chooses the item (a command id, an "open-recent:" id or
//                               a predefined kind such as "quit") in the menu bar of the
//                               window `label` (default: the caller); a disabled item
//                               refuses, as it does under the pointer
//   menu_describe {label?}:     the bar's submenus and items as shown
//   evaluate {label, script}:   the script's value, as JSON, from that window's page
#include "shell/automation.h"

#include <fmt/format.h>

#include <memory>
#include <string_view>

#include "shell/menu_bar.h"

namespace quillory_lib::shell {
namespace {

constexpr std::string_view kPrefix = "plugin:automation|";

ShellWindow* target_of(ShellWindow* caller, const nlohmann::json& args) {
    if (const auto it = args.find("label"); it != args.end() && it->is_string()) return find_window(it->get<std::string>());
    return caller;
}

struct Activation {
    std::string label;
    std::string id;
};

void menu_activate(ShellWindow* w, const nlohmann::json& args, Reply& reply) {
    const std::string id = args.value("id", std::string());
    GtkMenuItem* item = find_menu_item(w, id);
    if (!item) return reply(false, fmt::format("no menu item `{}` in window `{}`", id, w->label));
    if (!gtk_widget_is_sensitive(GTK_WIDGET(item))) return reply(false, fmt::format("menu item `{}` is disabled", id));
    // Answered first: the item may close the very window whose page asked.
    reply(true, nullptr);
    g_idle_add(
        [](gpointer p) -> gboolean {
            std::unique_ptr<Activation> a(static_cast<Activation*>(p));
            if (ShellWindow* w = find_window(a->label)) {
                if (GtkMenuItem* item = find_menu_item(w, a->id)) gtk_menu_item_activate(item);
            }
            return G_SOURCE_REMOVE;
        },
        new Activation{w->label, id});
}

void evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        (*reply)(false, error ? error->message : "the script failed");
        if (error) g_error_free(error);
        return;
    }
    nlohmann::json out;
    if (!jsc_value_is_undefined(value)) {
        if (char* text = jsc_value_to_json(value, 0)) {
            out = nlohmann::json::parse(text, nullptr, false);
            g_free(text);
        }
    }
    g_object_unref(value);
    (*reply)(true, out.is_discarded() ? nlohmann::json() : out);
}

void evaluate(ShellWindow* w, const nlohmann::json& args, Reply& reply) {
    const std::string script = args.value("script", std::string());
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, evaluated, new Reply(reply));
}

}  // namespace

bool run_automation_command(ShellWindow* caller, const std::string& cmd, const nlohmann::json& args, Reply& reply) {
    if (!shell().automation || !cmd.starts_with(kPrefix)) return false;
    const std::string_view command = std::string_view(cmd).substr(kPrefix.size());
    ShellWindow* w = target_of(caller, args);
    if (!w) {
        reply(false, "window not found");
        return true;
    }
    if (command == "menu_activate") {
        menu_activate(w, args, reply);
    } else if (command == "menu_describe") {
        reply(true, describe_menu_bar(w));
    } else if (command == "evaluate") {
        evaluate(w, args, reply);
    } else {
        reply(false, fmt::format("Command {} not found", cmd));
    }
    return true;
}

}  // namespace quillory_lib::shell
