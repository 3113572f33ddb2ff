// The shell's own commands, named "plugin:{plugin}|{command}": checked against the
// window capability, then run by the group that knows them.
#include <fmt/format.h>

#include "lib/capability.h"
#include "services/portable.h"
#include "shell/automation.h"
#include "shell/shell.h"

namespace quillory_lib::shell {

void run_plugin_command(ShellWindow* caller, const std::string& cmd, const nlohmann::ordered_json& args, Reply reply) {
    if (run_automation_command(caller, cmd, args, reply)) return;
    // Every page the shell shows comes from the application's own protocol.
    if (auto refused = capability::check(shell().context.allow_list, cmd, caller->label, true)) {
        reply(false, *refused);
        return;
    }
    const std::string key = cmd.substr(std::string_view("plugin:").size());
    const auto bar = key.find('|');
    const std::string plugin = key.substr(0, bar);
    const std::string command = bar == std::string::npos ? std::string() : key.substr(bar + 1);

    bool known = false;
    if (plugin == "window" || plugin == "webview") {
        known = run_window_command(caller, plugin, command, args, reply);
    } else if (plugin == "dialog") {
        known = run_dialog_command(caller, command, args, reply);
    } else if (plugin == "updater") {
        // Portable copies are updated by hand: there the updater does not exist.
        known = !services::portable::is_portable() && run_updater_command(caller, command, args, reply);
    } else {
        known = run_system_command(caller, plugin, command, args, reply);
    }
    if (!known) reply(false, fmt::format("Command {} not found", cmd));
}

}  // namespace quillory_lib::shell
