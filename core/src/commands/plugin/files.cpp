// The plugin files: the plugins folder, the manifest reader and the per-user
// `plugin-settings.json` with its enable flags.
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/plugin/plugin.h"
#include "services/portable.h"
#include "services/store_file.h"
#include "services/text.h"

namespace quillory_lib::commands::plugin {

// Only builds the path under the portable data root and creates nothing, so callers that need the
// folder to exist must create it themselves.
std::filesystem::path plugins_dir() { return services::portable::portable_data_root() / "plugins"; }

std::filesystem::path plugin_settings_path() {
    return services::portable::portable_data_root() / "plugin-settings.json";
}

// Creates the folder and any missing parents first; a folder that already exists is no error. The
// absolute path goes back as text, with lossy_utf8 handling bytes that are not UTF-8.
AppResult<std::string> get_plugins_dir() {
    const auto dir = plugins_dir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    return services::text::lossy_utf8(std::filesystem::absolute(dir).string());
}

// Keeps the TOML parser's message but wraps it as a toml_parse AppError, so callers can tell a bad
// manifest from a failed read.
AppResult<PluginManifest> parse_plugin_manifest(std::string_view text) {
    auto parsed = models::plugin::parse_plugin_manifest_toml(text);
    if (!parsed) return std::unexpected(AppError::toml_parse(parsed.error()));
    return std::move(*parsed);
}

// All or nothing: one flag that is not a boolean throws away the whole file. For example,
// {"enabled":{"a":true,"b":"yes"}} reads as no flags at all, so "a" also counts as disabled.
PluginSettings read_plugin_settings() {
    auto text = services::store_file::read_text(plugin_settings_path());
    if (!text) return {};
    // With no callback and exceptions off, bad JSON yields a discarded value instead of throwing,
    // and the next line checks for it.
    const auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return {};
    const auto enabled = doc.find("enabled");
    if (enabled == doc.end() || !enabled->is_object()) return {};
    PluginSettings settings;
    for (const auto& [id, flag] : enabled->items()) {
        if (!flag.is_boolean()) return {};
        settings.enabled[id] = flag.get<bool>();
    }
    return settings;
}

// The data root is created first because the settings file sits directly in it. The map is sorted,
// so ids appear in key order in the written JSON.
AppResult<void> write_plugin_settings(const PluginSettings& settings) {
    std::error_code ec;
    std::filesystem::create_directories(services::portable::portable_data_root(), ec);
    if (ec) return std::unexpected(AppError::io(ec));
    nlohmann::ordered_json doc = {{"enabled", nlohmann::ordered_json::object()}};
    for (const auto& [id, flag] : settings.enabled) doc["enabled"][id] = flag;
    std::string text;
    try {
        // dump throws when an id is not valid UTF-8, which is why the catch exists.
        text = doc.dump(2);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(AppError::other(fmt::format("Failed to serialize plugin settings: {}", e.what())));
    }
    // Written whole through a temporary file, so a crash never leaves half a file.
    return services::store_file::write_text(plugin_settings_path(), text);
}

AppResult<void> record_plugin_enabled(const std::string& plugin_id, bool enabled) {
    // A function-local static, so every call in this process shares one lock. Reading inside the
    // lock makes each switch start from the last write. A damaged file reads as empty, so the next
    // switch rewrites the file with only its own flag.
    static std::mutex settings_lock;
    std::lock_guard lock(settings_lock);
    PluginSettings settings = read_plugin_settings();
    settings.enabled[plugin_id] = enabled;
    return write_plugin_settings(settings);
}

std::optional<std::filesystem::path> plugin_folder(const std::string& plugin_id) {
    // The id must name exactly one entry directly under the plugins folder. For example, "", "."
    // and ".." are rejected, and so is "../x" at the next check.
    if (plugin_id.empty() || plugin_id == "." || plugin_id == "..") return std::nullopt;
    // The length 3 is needed so the NUL is one of the searched characters; a plain literal would
    // stop the set before it.
    if (plugin_id.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) return std::nullopt;
    // Catches a Windows drive prefix such as "C:x", which would make the joined path leave the
    // plugins folder.
    const bool drive = plugin_id.size() >= 2 && plugin_id[1] == ':' &&
                       ((plugin_id[0] >= 'A' && plugin_id[0] <= 'Z') || (plugin_id[0] >= 'a' && plugin_id[0] <= 'z'));
    if (drive) return std::nullopt;
    return plugins_dir() / plugin_id;
}

}  // namespace quillory_lib::commands::plugin
