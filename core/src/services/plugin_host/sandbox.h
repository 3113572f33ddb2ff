// The plugin host: the loaded plugins with their script contexts, the commands their
// scripts registered, the one engine they share and the document state scripts read,
// all under one lock. Creating a plugin's sandbox, removing a plugin and running one of
// its commands are here; the commands that read plugin files are in commands/plugin.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "models/plugin.h"

struct OpaqueJSContext;

namespace quillory_lib::services::plugin_host::engine {
class Engine;
}

namespace quillory_lib::services::plugin_host::sandbox {

using models::plugin::PluginManifest;
using models::plugin::RegisteredCommandInfo;

// "Lock poisoned: {}" holds this when a failure escaped while the lock was held.
inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

// A plugin's own global context; released on the engine thread when dropped.
class PluginContext {
public:
    PluginContext(engine::Engine& engine, OpaqueJSContext* context) : engine_(&engine), context_(context) {}
    ~PluginContext();
    PluginContext(const PluginContext&) = delete;
    PluginContext& operator=(const PluginContext&) = delete;
    OpaqueJSContext* get() const { return context_; }

private:
    engine::Engine* engine_;
    OpaqueJSContext* context_;
};

struct LoadedPlugin {
    PluginManifest manifest;
    std::unique_ptr<PluginContext> context;
    bool active = true;
};

struct PluginHostState {
    std::mutex mutex;
    bool poisoned = false;

    // Declared first so that it outlives the contexts below.
    std::unique_ptr<engine::Engine> runtime;
    std::unordered_map<std::string, LoadedPlugin> plugins;
    std::vector<RegisteredCommandInfo> registered_commands;
    std::string content;
    uint64_t selection_from = 0;
    uint64_t selection_to = 0;
    uint64_t word_count = 0;

    PluginHostState();
    ~PluginHostState();
    PluginHostState(const PluginHostState&) = delete;
    PluginHostState& operator=(const PluginHostState&) = delete;
};

// Holds the state's mutex; poisons it when dropped by a propagating exception.
class HostLock {
public:
    explicit HostLock(PluginHostState& state)
        : state_(&state), lock_(state.mutex), exceptions_(std::uncaught_exceptions()) {}
    HostLock(HostLock&& other) noexcept
        : state_(std::exchange(other.state_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
    ~HostLock() {
        if (state_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) state_->poisoned = true;
    }
    PluginHostState* operator->() const { return state_; }
    PluginHostState& operator*() const { return *state_; }

private:
    PluginHostState* state_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
};

// The lock, or "Lock poisoned: {}".
std::expected<HostLock, std::string> lock_host(PluginHostState& state);

// Runs `script` in a new context of its own and, when it runs, installs the plugin under
// its manifest id with the commands it registered, replacing an earlier instance. The
// error is the text the commands report.
std::expected<void, std::string> create_plugin_sandbox(PluginHostState& state, const PluginManifest& manifest,
                                                       const std::string& script);

// Drops the plugin and its commands; an id not loaded is no error.
std::expected<void, std::string> remove_loaded_plugin(PluginHostState& state, const std::string& plugin_id);

struct Replacement {
    uint64_t from = 0;
    uint64_t to = 0;
    std::string text;
    bool operator==(const Replacement&) const = default;
};

// Letters and digits of any script, "-" and "_"; the empty id passes.
bool valid_command_id(std::string_view id);

// Runs the registered command's handler with the current document state and returns
// the replacements it queued (none without the "write" permission).
std::expected<std::vector<Replacement>, std::string> invoke_command(PluginHostState& state, const std::string& plugin_id,
                                                                    const std::string& command_id);

}  // namespace quillory_lib::services::plugin_host::sandbox
