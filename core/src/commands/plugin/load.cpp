// Putting a plugin into the host and taking it out: load, unload, reload, and the
// switch that records the user's choice and then loads or unloads.
#include <fmt/format.h>

#include "commands/plugin/plugin.h"
#include "framework/runtime.h"
#include "services/store_file.h"

namespace quillory_lib::commands::plugin {
namespace {

namespace sandbox = services::plugin_host::sandbox;
namespace store_file = services::store_file;

// Holds what one load needs: the parsed manifest and the script text.
struct PluginFiles {
    PluginManifest manifest;
    std::string script;
};

// The plugin's manifest and script, read on the blocking pool. A missing file (or an
// id that names no folder) is an error when `missing_fails`, else nothing to load.
AppResult<std::optional<PluginFiles>> read_plugin_files(const std::string& plugin_id, bool missing_fails) {
    // Captures by reference, which works only because .get() below waits for the task.
    return runtime::spawn_blocking([&]() -> AppResult<std::optional<PluginFiles>> {
               const auto folder = plugin_folder(plugin_id);
               const auto manifest_path =
                   folder ? *folder / "manifest.toml" : std::filesystem::path(plugins_dir().string() + "/" + plugin_id + "/manifest.toml");
               // The manifest is checked before index.js, so a folder missing both reports the
               // manifest. Once both files exist, read and parse failures are errors even when
               // missing_fails is false.
               if (!folder || !store_file::path_exists(manifest_path)) {
                   if (!missing_fails) return std::nullopt;
                   return std::unexpected(AppError::file_not_found(
                       fmt::format("Plugin manifest not found: {}", manifest_path.string())));
               }
               const auto entry_path = *folder / "index.js";
               if (!store_file::path_exists(entry_path)) {
                   if (!missing_fails) return std::nullopt;
                   return std::unexpected(
                       AppError::file_not_found(fmt::format("Plugin entry point not found: {}", entry_path.string())));
               }
               auto manifest_text = store_file::read_text(manifest_path);
               if (!manifest_text) return std::unexpected(manifest_text.error());
               auto manifest = parse_plugin_manifest(*manifest_text);
               if (!manifest) return std::unexpected(manifest.error());
               auto script = store_file::read_text(entry_path);
               if (!script) return std::unexpected(script.error());
               return PluginFiles{std::move(*manifest), std::move(*script)};
           })
        .get();
}

// When the files are absent and missing files are allowed, it returns success without touching the
// host.
AppResult<void> load(const std::string& plugin_id, PluginHostState& state, bool missing_fails) {
    auto files = read_plugin_files(plugin_id, missing_fails);
    if (!files) return std::unexpected(files.error());
    if (!*files) return {};
    auto created = sandbox::create_plugin_sandbox(state, (*files)->manifest, (*files)->script);
    if (!created) return std::unexpected(AppError::other(created.error()));
    return {};
}

}  // namespace

AppResult<void> load_plugin(const std::string& plugin_id, PluginHostState& state) {
    return load(plugin_id, state, true);
}

AppResult<void> unload_plugin(const std::string& plugin_id, PluginHostState& state) {
    // Unlike reload and disable, this returns the sandbox's removal error to the caller.
    auto removed = sandbox::remove_loaded_plugin(state, plugin_id);
    if (!removed) return std::unexpected(AppError::other(removed.error()));
    return {};
}

AppResult<void> reload_plugin(const std::string& plugin_id, PluginHostState& state) {
    (void)sandbox::remove_loaded_plugin(state, plugin_id);
    return load(plugin_id, state, true);
}

AppResult<void> set_plugin_enabled(const std::string& plugin_id, bool enabled, PluginHostState& state) {
    // The flag is recorded before loading, so a load that fails leaves the plugin marked enabled
    // in the settings.
    auto recorded = runtime::spawn_blocking([&] { return record_plugin_enabled(plugin_id, enabled); }).get();
    if (!recorded) return std::unexpected(recorded.error());
    // Missing files are allowed here, so enabling a plugin whose files are gone records the flag
    // and loads nothing.
    if (enabled) return load(plugin_id, state, false);
    (void)sandbox::remove_loaded_plugin(state, plugin_id);
    return {};
}

}  // namespace quillory_lib::commands::plugin
