// The plugin commands' records: the text replacements a plugin command asks for, and
// the per-user `plugin-settings.json`.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "models/wire/wire.h"

namespace quillory_lib::commands::plugin {

// One replacement: `text` goes in place of the span from `from` to `to`.
struct PluginReplacementResult {
    uint64_t from = 0;
    uint64_t to = 0;
    std::string text;
    bool operator==(const PluginReplacementResult&) const = default;
};

// `plugin-settings.json`.
struct PluginSettings {
    // Each plugin key maps to whether it is enabled. std::map keeps one entry per key, in sorted
    // order.
    std::map<std::string, bool> enabled;
    bool operator==(const PluginSettings&) const = default;
};

}  // namespace quillory_lib::commands::plugin

namespace quillory_lib::models::wire {

// Names the record and its module for the wire. All three fields are required, under the members'
// own names.
template <>
struct Record<commands::plugin::PluginReplacementResult> {
    using T = commands::plugin::PluginReplacementResult;
    static constexpr const char* name = "PluginReplacementResult";
    static constexpr const char* module = "quillory_lib::commands::plugin";
    static auto fields() { return std::tuple{required("from", &T::from), required("to", &T::to), required("text", &T::text)}; }
};

// The settings record has one required field, `enabled`, written as the map.
template <>
struct Record<commands::plugin::PluginSettings> {
    using T = commands::plugin::PluginSettings;
    static constexpr const char* name = "PluginSettings";
    static constexpr const char* module = "quillory_lib::commands::plugin";
    static auto fields() { return std::tuple{required("enabled", &T::enabled)}; }
};

}  // namespace quillory_lib::models::wire
