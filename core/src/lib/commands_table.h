// The registered commands and the entry point the shell hands every request to.
#pragma once

#include <vector>

#include "framework/command.h"
#include "framework/invoke.h"

namespace quillory_lib {

// The 122 commands in registration order, built once.
const std::vector<dispatch::CommandEntry>& command_table();

// Runs the registered command the request names; see dispatch_command in
// framework/dispatcher.h.
bool dispatch_command(InvokeRequest& request);

// The dispatcher's entry point: every request that passed the shell's key check and is
// not one of the shell's own "plugin:" commands. Runs on the GTK main thread.
void forward_invoke(InvokeRequest request);

}  // namespace quillory_lib
