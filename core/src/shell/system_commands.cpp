// The shell's commands that reach beyond the window: events between pages, the
// application's identity, opening addresses with the system, and ending or restarting
// the process; and the links and navigations a page may not follow itself.
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "framework/logging.h"
#include "lib/opener.h"
#include "shell/shell.h"

namespace quillory_lib::shell {
namespace {

constexpr std::string_view kTarget = "quillory_lib::shell";

// Replaces the process with a fresh start of the executable; only returns on failure,
// with the system's text, so the page can say that the restart did not happen.
std::string restart_process() {
    std::vector<char*> argv;
    for (auto& a : shell().argv) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const std::string& exe = shell().executable.empty() ? std::string("/proc/self/exe") : shell().executable;
    execv(exe.c_str(), argv.data());
    std::string error = strerror(errno);
    logging::warn(kTarget, "restart failed", {logging::Field("error", error)});
    return error;
}

bool event_command(ShellWindow* caller, const std::string& command, const nlohmann::ordered_json& args, Reply& reply) {
    const std::string event = args.value("event", std::string());
    if (command == "listen") {
        caller->listened.insert(event);
    } else if (command == "unlisten") {
        if (const auto it = caller->listened.find(event); it != caller->listened.end()) caller->listened.erase(it);
    } else if (command == "emit") {
        for (const auto& w : shell().windows) emit_to_window(w.get(), event, args.value("payload", nlohmann::ordered_json()));
    } else if (command == "emit_to") {
        if (ShellWindow* w = find_window(args.value("target", std::string()))) {
            emit_to_window(w, event, args.value("payload", nlohmann::ordered_json()));
        }
    } else {
        return false;
    }
    reply(true, nullptr);
    return true;
}

bool app_command(const std::string& command, Reply& reply) {
    const AppContext& ctx = shell().context;
    if (command == "version") {
        reply(true, ctx.version);
    } else if (command == "name") {
        reply(true, ctx.product_name);
    } else if (command == "identifier") {
        reply(true, ctx.identifier);
    } else {
        return false;
    }
    return true;
}

// The path service's folders that the pages ask for: the user's documents folder (the
// desktop's own choice, else the home folder), where new projects default to, and the home
// folder, where the plugins folder lies when the core cannot name it.
constexpr int kDocumentDirectory = 6;
constexpr int kHomeDirectory = 21;

bool path_command(const std::string& command, const nlohmann::ordered_json& args, Reply& reply) {
    if (command != "resolve_directory") return false;
    const auto directory = args.find("directory");
    if (directory == args.end() || !directory->is_number_integer()) {
        reply(false, "unknown path");
        return true;
    }
    if (directory->get<int>() == kHomeDirectory) {
        reply(true, std::string(g_get_home_dir()));
        return true;
    }
    if (directory->get<int>() != kDocumentDirectory) {
        reply(false, "unknown path");
        return true;
    }
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    reply(true, std::string(documents && *documents ? documents : g_get_home_dir()));
    return true;
}

}  // namespace

bool open_with_system(const std::string& uri, std::string* error) {
    GError* err = nullptr;
    // The address travels as one argument to the handler, never through a shell.
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) {
        if (error) *error = err ? err->message : "cannot open";
        if (err) g_error_free(err);
        return false;
    }
    return true;
}

bool run_system_command(ShellWindow* caller, const std::string& plugin, const std::string& command,
                        const nlohmann::ordered_json& args, Reply& reply) {
    if (plugin == "event") return event_command(caller, command, args, reply);
    if (plugin == "app") return app_command(command, reply);
    if (plugin == "path") return path_command(command, args, reply);
    if (plugin == "shell" && command == "open") {
        const std::string target = args.value("path", std::string());
        if (!opener::command_allows(target)) {
            reply(false, fmt::format("Not allowed to open path {}", target));
            return true;
        }
        std::string error;
        if (!open_with_system(target, &error)) {
            reply(false, error);
            return true;
        }
        reply(true, nullptr);
        return true;
    }
    if (plugin == "process" && command == "exit") {
        const int code = args.value("code", 0);
        std::fflush(nullptr);
        _exit(code);
    }
    if (plugin == "process" && command == "restart") {
        reply(false, restart_process());
        return true;
    }
    return false;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = raw ? raw : "";
    // A window's page stays on the app origin: a foreign page there would be shown as the
    // application's own. Plugin pages load from the asset origin into their frames. The
    // signal does not say which frame navigates, so the window's own page is held to the app
    // origin once its load starts (on_load_changed).
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (opener::is_app_page(uri) || opener::is_plugin_page(uri)))
        return FALSE;
    // Pages never open windows of their own: links meant for the browser or the mail and
    // phone handlers go to the system; the application opens its windows by command.
    if (opener::is_external_link(uri)) {
        std::string error;
        if (!open_with_system(uri, &error)) logging::warn(kTarget, "cannot open link", {logging::Field("error", error)});
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    // The signal speaks only of the window's own page, never of frames, so a plugin page
    // that was let through above for a frame is stopped here if it would replace the page.
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED && event != WEBKIT_LOAD_COMMITTED) return;
    const char* raw = webkit_web_view_get_uri(view);
    const std::string uri = raw ? raw : "";
    if (opener::is_app_page(uri)) return;
    logging::warn(kTarget, "window page kept on the app origin", {logging::Field("uri", uri)});
    webkit_web_view_stop_loading(view);
    // Stopping comes too late once the foreign page has committed: the app page comes back.
    if (event == WEBKIT_LOAD_COMMITTED) webkit_web_view_go_back(view);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer) {
    // WebKit's own error page would carry the refused address as the window's page.
    return failing_uri && !opener::is_app_page(failing_uri);
}

}  // namespace quillory_lib::shell
