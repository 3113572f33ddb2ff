// The plugin commands and their records. The plugin files (the plugins folder, the
// manifest reader and `plugin-settings.json`) are in files.cpp; loading, unloading and
// switching plugins on and off in load.cpp; the document state and running a plugin's
// commands in invoke.cpp; the listing with the refresh of the built-in plugins in
// list.cpp; a new plugin's folder in scaffold.cpp. The script sandbox itself is
// services/plugin_host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/app_error.h"
#include "models/plugin.h"
#include "models/wire/wire.h"
#include "services/plugin_host/sandbox.h"

namespace quillory_lib::commands::plugin {

struct PluginReplacementResult {
    uint64_t from = 0;
    uint64_t to = 0;
    std::string text;
    bool operator==(const PluginReplacementResult&) const = default;
};

// `plugin-settings.json`.
struct PluginSettings {
    std::map<std::string, bool> enabled;
    bool operator==(const PluginSettings&) const = default;
};

using models::plugin::PluginInfo;
using models::plugin::PluginManifest;
using models::plugin::RegisteredCommandInfo;
using services::plugin_host::sandbox::PluginHostState;

// The built-in plugins, in this order: folders of `bundled-plugins` and their ids.
inline constexpr const char* kBuiltinIds[] = {"canvas", "mindmap", "kanban"};

// Files.
std::filesystem::path plugins_dir();
std::filesystem::path plugin_settings_path();
AppResult<PluginManifest> parse_plugin_manifest(std::string_view text);
// Never fails: a missing or damaged file reads as no flags.
PluginSettings read_plugin_settings();
AppResult<void> write_plugin_settings(const PluginSettings& settings);
// Sets one flag: read, change and write under one process-wide lock, so that two
// switches at once both land.
AppResult<void> record_plugin_enabled(const std::string& plugin_id, bool enabled);
// The plugin's folder, or nothing when the id cannot be one folder name.
std::optional<std::filesystem::path> plugin_folder(const std::string& plugin_id);

// Commands.
AppResult<std::string> get_plugins_dir();
AppResult<void> load_plugin(const std::string& plugin_id, PluginHostState& state);
AppResult<void> unload_plugin(const std::string& plugin_id, PluginHostState& state);
AppResult<void> reload_plugin(const std::string& plugin_id, PluginHostState& state);
AppResult<void> set_plugin_enabled(const std::string& plugin_id, bool enabled, PluginHostState& state);
AppResult<void> set_plugin_document_state(const std::string& content, uint32_t selection_from, uint32_t selection_to,
                                          uint32_t word_count, PluginHostState& state);
AppResult<std::vector<RegisteredCommandInfo>> get_plugin_commands(PluginHostState& state);
AppResult<std::vector<PluginReplacementResult>> invoke_plugin_command(const std::string& plugin_id,
                                                                      const std::string& command_id,
                                                                      PluginHostState& state);
AppResult<std::vector<PluginInfo>> list_plugins(PluginHostState& state);
AppResult<std::string> scaffold_plugin(const std::string& id, const std::optional<std::string>& display_name);

// The parts of the listing.
// Installs new or changed built-in plugins from `bundled` into the plugins folder.
AppResult<void> refresh_bundled_plugins(const std::filesystem::path& bundled);
std::optional<std::string> bundled_fingerprint(const std::filesystem::path& bundled);
AppResult<void> copy_plugin_dir(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace quillory_lib::commands::plugin

namespace quillory_lib::models::wire {

template <>
struct Record<commands::plugin::PluginReplacementResult> {
    using T = commands::plugin::PluginReplacementResult;
    static constexpr const char* name = "PluginReplacementResult";
    static constexpr const char* module = "quillory_lib::commands::plugin";
    static auto fields() { return std::tuple{required("from", &T::from), required("to", &T::to), required("text", &T::text)}; }
};

template <>
struct Record<commands::plugin::PluginSettings> {
    using T = commands::plugin::PluginSettings;
    static constexpr const char* name = "PluginSettings";
    static constexpr const char* module = "quillory_lib::commands::plugin";
    static auto fields() { return std::tuple{required("enabled", &T::enabled)}; }
};

}  // namespace quillory_lib::models::wire
