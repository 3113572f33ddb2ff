// Commands that exist only for the end-to-end driver ("plugin:automation|…"): they are
// answered only when the program runs under automation, and a normal launch does not
// know them. GTK thread only.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "shell/shell.h"

namespace quillory_lib::shell {

// False when `cmd` is not an automation command or the program is not under automation.
bool run_automation_command(ShellWindow* caller, const std::string& cmd, const nlohmann::json& args, Reply& reply);

}  // namespace quillory_lib::shell
