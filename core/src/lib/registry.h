// Start-up steps of the core that the shell's application builder calls, and the
// command metadata they build.
#pragma once

#include <vector>

#include "framework/command.h"
#include "models/typed.h"

namespace quillory_lib {

// The named types and the metadata of the 122 commands, in registration order.
struct CommandRegistry {
    models::typed::NamedTypeRegistry types;
    std::vector<dispatch::CommandMetadata> commands;
};

// Enters the typed event payloads, then the metadata of every command, into `types`.
std::vector<dispatch::CommandMetadata> build_command_metadata(models::typed::NamedTypeRegistry& types);

// A fresh registry as start-up builds it (used by the bindings generator too).
CommandRegistry make_command_registry();

// Builds the command registry and the typed-event list (once).
void build_command_registry();
// The registry that build_command_registry() built; builds it when it has not run.
const CommandRegistry& command_registry();

// Registers the nine managed states, each empty, in their fixed order.
void register_managed_states();

}  // namespace quillory_lib
