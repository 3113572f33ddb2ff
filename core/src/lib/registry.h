// Start-up steps of the core that the shell's application builder calls.
#pragma once

#include <chrono>

namespace quillory_lib {

// Builds the command registry and the typed-event list (once).
void build_command_registry();

// Registers the nine managed states, each empty, in their fixed order.
void register_managed_states();

}  // namespace quillory_lib
