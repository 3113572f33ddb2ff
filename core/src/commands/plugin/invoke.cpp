// The document state plugins read, the registered commands, and running one of them.
#include "commands/plugin/plugin.h"

namespace quillory_lib::commands::plugin {

namespace sandbox = services::plugin_host::sandbox;

// All four values are set while the host lock is held, so a reader holding the same lock sees one
// consistent update. If the lock fails, its message is returned and the state is left unchanged.
AppResult<void> set_plugin_document_state(const std::string& content, uint32_t selection_from, uint32_t selection_to,
                                          uint32_t word_count, PluginHostState& state) {
    auto lock = sandbox::lock_host(state);
    if (!lock) return std::unexpected(AppError::other(lock.error()));
    state.content = content;
    state.selection_from = selection_from;
    state.selection_to = selection_to;
    state.word_count = word_count;
    return {};
}

// Returns a copy made while the lock is held, so later registrations don't change what the caller
// received.
AppResult<std::vector<RegisteredCommandInfo>> get_plugin_commands(PluginHostState& state) {
    auto lock = sandbox::lock_host(state);
    if (!lock) return std::unexpected(AppError::other(lock.error()));
    return state.registered_commands;
}

AppResult<std::vector<PluginReplacementResult>> invoke_plugin_command(const std::string& plugin_id,
                                                                      const std::string& command_id,
                                                                      PluginHostState& state) {
    // Each replacement the sandbox returns becomes one result, in the same order, with its text
    // moved rather than copied.
    auto replacements = sandbox::invoke_command(state, plugin_id, command_id);
    if (!replacements) return std::unexpected(AppError::other(replacements.error()));
    std::vector<PluginReplacementResult> out;
    out.reserve(replacements->size());
    for (auto& r : *replacements) out.push_back({r.from, r.to, std::move(r.text)});
    return out;
}

}  // namespace quillory_lib::commands::plugin
