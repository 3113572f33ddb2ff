// The shell's process-wide state: the application context, the web context that every
// window shares, the per-launch invoke key and the open windows. GTK thread only,
// except where a function says otherwise.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/app_context.h"
#include "models/app_error.h"

namespace quillory_lib::shell {

struct ShellWindow {
    std::string label;
    GtkWindow* window = nullptr;
    GtkBox* box = nullptr;  // the page at its end; room for the menu bar at its start
    WebKitWebView* view = nullptr;
    // Events the page listens to through the shell (the close request among them).
    std::multiset<std::string> listened;
    // Requests with a wrong key: held, never answered, released with the window.
    std::vector<WebKitScriptMessageReply*> dropped;
    bool closing = false;
    // Set once the page's web process announced the page extension: large answers may then
    // go around the GTK thread.
    bool page_extension = false;
};

struct Shell {
    AppContext context;
    WebKitWebContext* web_context = nullptr;
    std::string invoke_key;
    bool automation = false;
    std::vector<std::string> argv;
    // The executable as it was started, links resolved; a restart runs this path, which
    // after an update holds the new build (/proc/self/exe would still be the old one).
    std::string executable;
    std::vector<std::unique_ptr<ShellWindow>> windows;
};

Shell& shell();

// The event a window's page hears when the user asks to close the window and the page
// listens to it; the page then decides and destroys the window itself.
inline constexpr const char* kCloseRequestedEvent = "quillory://close-requested";

// Answers a request on the GTK thread: ok with the result, or the error value.
using Reply = std::function<void(bool ok, nlohmann::ordered_json value)>;

// Windows.
AppResult<ShellWindow*> create_window(const WindowConfig& config);
ShellWindow* find_window(std::string_view label);
void destroy_window(ShellWindow* window);
// Labels of the open windows, callable from any thread.
std::vector<std::string> window_labels_snapshot();

// Web context with the persistent data folder, the protocols and automation.
WebKitWebContext* make_web_context(bool automation);

// IPC: installs the message channel and the key script on a new web view.
void attach_ipc(ShellWindow* window, WebKitUserContentManager* manager);

// The shell's own commands ("plugin:…"), after the capability check.
void run_plugin_command(ShellWindow* caller, const std::string& cmd, const nlohmann::ordered_json& args, Reply reply);

// The page's alert and confirm, "_blank" links, and where a window may navigate.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer);
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer);
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer);
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri, GError* error, gpointer);

// Opens an address with the system's default handler.
bool open_with_system(const std::string& uri, std::string* error);

// Sends an event to one window's page.
void emit_to_window(ShellWindow* window, std::string_view event, const nlohmann::ordered_json& payload);

// Installs the AppHandle of the running application.
void install_app_handle();

// Installs the desktop clipboard as the source of clipboard images.
void install_clipboard_source();

// Plugin command groups; each answers false when it does not know the command.
bool run_window_command(ShellWindow* caller, const std::string& name, const std::string& command,
                        const nlohmann::ordered_json& args, Reply& reply);
bool run_dialog_command(ShellWindow* caller, const std::string& command, const nlohmann::ordered_json& args, Reply& reply);
bool run_system_command(ShellWindow* caller, const std::string& plugin, const std::string& command,
                        const nlohmann::ordered_json& args, Reply& reply);
bool run_updater_command(ShellWindow* caller, const std::string& command, const nlohmann::ordered_json& args, Reply& reply);

}  // namespace quillory_lib::shell
