// User plugins: the manifest `manifest.toml` (read only) and the listing and command
// records sent to the front end.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/wire/marks.h"
#include "models/wire/wire.h"

namespace quillory_lib::models::plugin {

// The manifest's `[plugin]` table; only id, name and version must be present.
struct PluginMeta {
    std::string id;
    std::string name;
    std::string version;
    std::vector<std::string> permissions;  // "write" unlocks the text-replacement functions
    std::optional<std::string> description;
    std::optional<std::string> author;
    std::optional<std::string> icon;
    bool operator==(const PluginMeta&) const = default;
};

// The manifest's optional `[ui]` table. `entry` is required whenever the table is present.
struct PluginUiConfig {
    std::string ui_type;  // key "type": "panel" or "file-handler"
    std::string entry;
    std::optional<uint32_t> width;
    std::optional<std::string> label;
    std::optional<std::vector<std::string>> file_extensions;  // [] stays distinct from absent
    bool operator==(const PluginUiConfig&) const = default;
};

// The whole manifest. Reading fails without a `plugin` table, while `ui` may be absent.
struct PluginManifest {
    PluginMeta plugin;
    std::optional<PluginUiConfig> ui;
    bool operator==(const PluginManifest&) const = default;
};

// The listing record sent to the front end. It repeats the manifest fields and adds `active`,
// `builtin` and `enabled`, each of them a separate flag.
struct PluginInfo {
    std::string id;
    std::string name;
    std::string version;
    std::vector<std::string> permissions;
    bool active = false;
    std::optional<PluginUiConfig> ui;
    std::optional<std::string> description;
    std::optional<std::string> author;
    std::optional<std::string> icon;
    bool builtin = false;
    bool enabled = false;
    bool operator==(const PluginInfo&) const = default;
};

// A command a plugin has registered. `plugin_id` ties it back to its PluginInfo entry.
struct RegisteredCommandInfo {
    std::string plugin_id;
    std::string command_id;
    std::string label;
    bool operator==(const RegisteredCommandInfo&) const = default;
};

// The manifest's text read as a record, or the reader's full error text.
std::expected<PluginManifest, std::string> parse_plugin_manifest_toml(std::string_view text);

}  // namespace quillory_lib::models::plugin

namespace quillory_lib::models::wire {

template <>
struct Record<plugin::PluginMeta> {
    using T = plugin::PluginMeta;
    static constexpr const char* name = "PluginMeta";
    static constexpr const char* module = "quillory_lib::models::plugin";
    // `permissions` is defaulted, so a manifest without it reads as an empty list and unlocks no
    // write functions. The last three fields are nullable text.
    static auto fields() {
        return std::tuple{required("id", &T::id),          required("name", &T::name),
                          required("version", &T::version), defaulted("permissions", &T::permissions),
                          nullable("description", &T::description), nullable("author", &T::author),
                          nullable("icon", &T::icon)};
    }
};

template <>
struct Record<plugin::PluginUiConfig> {
    using T = plugin::PluginUiConfig;
    static constexpr const char* name = "PluginUiConfig";
    static constexpr const char* module = "quillory_lib::models::plugin";
    static auto fields() {
        // The member is read and written under the key "type". The last three fields are
        // defaulted_nullable, so each may be missing or null; `file_extensions` may also be an
        // empty list.
        return std::tuple{required("ui_type", &T::ui_type).renamed("type"), required("entry", &T::entry),
                          defaulted_nullable("width", &T::width), defaulted_nullable("label", &T::label),
                          defaulted_nullable("file_extensions", &T::file_extensions)};
    }
};

template <>
struct Record<plugin::PluginManifest> {
    using T = plugin::PluginManifest;
    static constexpr const char* name = "PluginManifest";
    static constexpr const char* module = "quillory_lib::models::plugin";
    // The two keys match the table names of `manifest.toml`.
    static auto fields() { return std::tuple{required("plugin", &T::plugin), nullable("ui", &T::ui)}; }
};

template <>
struct Record<plugin::PluginInfo> {
    using T = plugin::PluginInfo;
    static constexpr const char* name = "PluginInfo";
    static constexpr const char* module = "quillory_lib::models::plugin";
    // Unlike PluginMeta, `permissions` is required here, so every listing row carries a list even
    // when it is empty.
    static auto fields() {
        return std::tuple{required("id", &T::id),
                          required("name", &T::name),
                          required("version", &T::version),
                          required("permissions", &T::permissions),
                          required("active", &T::active),
                          nullable("ui", &T::ui),
                          nullable("description", &T::description),
                          nullable("author", &T::author),
                          nullable("icon", &T::icon),
                          required("builtin", &T::builtin),
                          required("enabled", &T::enabled)};
    }
};

template <>
struct Record<plugin::RegisteredCommandInfo> {
    using T = plugin::RegisteredCommandInfo;
    static constexpr const char* name = "RegisteredCommandInfo";
    static constexpr const char* module = "quillory_lib::models::plugin";
    // All three fields are required text.
    static auto fields() {
        return std::tuple{required("plugin_id", &T::plugin_id), required("command_id", &T::command_id),
                          required("label", &T::label)};
    }
};

}  // namespace quillory_lib::models::wire
