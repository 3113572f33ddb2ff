// The command registry and the managed states of start-up.
#include "lib/registry.h"

#include <memory>
#include <mutex>

#include "commands/ai_bridge.h"
#include "commands/claude_bridge.h"
#include "commands/file/file.h"
#include "framework/managed_state.h"
#include "lib/commands_table.h"
#include "lib/pending.h"
#include "models/wire/wire.h"
#include "services/file_routing/file_routing.h"
#include "services/file_watcher/file_watcher.h"
#include "services/plugin_host/sandbox.h"
#include "services/rope_document.h"

namespace quillory_lib {

namespace {

// The payload of the "cli-open" event, the one typed event.
using CliOpenPayload = models::CliOpenPayload;

// Guards the single construction of g_registry; it is never reset, so the reference that
// command_registry returns stays valid for the rest of the process.
std::once_flag g_built;
std::unique_ptr<CommandRegistry> g_registry;

}  // namespace

std::vector<dispatch::CommandMetadata> build_command_metadata(models::typed::NamedTypeRegistry& types) {
    const auto& table = command_table();
    std::vector<dispatch::CommandMetadata> out;
    out.reserve(table.size());
    // describe receives the shared type registry, and the metadata keeps the table's order and
    // size.
    for (const auto& entry : table) out.push_back(entry.describe(types));
    return out;
}

CommandRegistry make_command_registry() {
    CommandRegistry reg;
    // The event payload is described before any command, so its named type enters the registry
    // first.
    models::wire::describe<CliOpenPayload>(reg.types);
    reg.commands = build_command_metadata(reg.types);
    return reg;
}

void build_command_registry() {
    // Concurrent callers wait for the first call to finish; if construction throws, the flag stays
    // unset and the next call tries again.
    std::call_once(g_built, [] { g_registry = std::make_unique<CommandRegistry>(make_command_registry()); });
}

const CommandRegistry& command_registry() {
    build_command_registry();
    return *g_registry;
}

void register_managed_states() {
    auto& states = managed_states();
    states.manage<commands::file::EncodingState>();
    states.manage<services::file_watcher::FileWatcherState>();
    states.manage<services::plugin_host::sandbox::PluginHostState>();
    states.manage<services::rope_document::RopeDocumentState>();
    states.manage<PendingOpenFiles>();
    states.manage<PendingOpenProjects>();
    states.manage<services::file_routing::FileRoutingState>();
    states.manage<commands::ai_bridge::AiBridgeState>();
    states.manage<commands::claude_bridge::ClaudeBridgeState>();
}

}  // namespace quillory_lib
