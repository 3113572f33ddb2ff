// The records of a project's `project.toml`: its identity, outline order, writing
// targets and its overlay on the user's settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/settings.h"
#include "models/wire/marks.h"
#include "models/wire/wire.h"

namespace quillory_lib::models::project {

// The `[project]` table. Reading it needs only `name`; a missing `type` or `version` key leaves
// the initializer value below.
struct ProjectMeta {
    std::string name;
    std::string project_type = "novel";  // key "type"
    std::string version = "0.1.0";
    bool operator==(const ProjectMeta&) const = default;
};

// The `[outline]` table; a file without it reads as an empty order list.
struct OutlineConfig {
    std::vector<std::string> order;  // paths relative to the project folder, "/" between names
    bool operator==(const OutlineConfig&) const = default;
};

// The `[writing]` table. Each missing key keeps its initializer, so a file with only `daily_goal =
// 500` still has auto_save_minutes 5.
struct WritingConfig {
    uint32_t daily_goal = 2000;
    uint32_t auto_save_minutes = 5;
    bool operator==(const WritingConfig&) const = default;
};

// The whole `project.toml` record, and only `[project]` is required. The three sections typed from
// settings hold optional fields, so a project states just the preferences it overrides. Each of
// those sections is left out of the written file when all its fields are unset or, for plugins,
// when the map is empty.
struct ProjectConfig {
    ProjectMeta project;
    OutlineConfig outline;
    WritingConfig writing;
    settings::ViewConfig view;
    settings::NewFileConfig new_file;
    settings::PluginsConfig plugins;
    // Unset means the project names no image host of its own.
    std::optional<std::string> active_image_host_id;
    bool operator==(const ProjectConfig&) const = default;
};

}  // namespace quillory_lib::models::project

namespace quillory_lib::models::wire {

template <>
struct Record<project::ProjectMeta> {
    using T = project::ProjectMeta;
    static constexpr const char* name = "ProjectMeta";
    static constexpr const char* module = "quillory_lib::models::project";
    static auto fields() {
        // The member keeps the name project_type but reads and writes the key `type`. So `type =
        // "essay"` lands here, and a file without the key keeps "novel".
        return std::tuple{required("name", &T::name), defaulted("project_type", &T::project_type).renamed("type"),
                          defaulted("version", &T::version)};
    }
};

template <>
struct Record<project::OutlineConfig> {
    using T = project::OutlineConfig;
    static constexpr const char* name = "OutlineConfig";
    static constexpr const char* module = "quillory_lib::models::project";
    static auto fields() { return std::tuple{defaulted("order", &T::order)}; }
};

template <>
struct Record<project::WritingConfig> {
    using T = project::WritingConfig;
    static constexpr const char* name = "WritingConfig";
    static constexpr const char* module = "quillory_lib::models::project";
    static auto fields() {
        return std::tuple{defaulted("daily_goal", &T::daily_goal), defaulted("auto_save_minutes", &T::auto_save_minutes)};
    }
};

template <>
struct Record<project::ProjectConfig> {
    using T = project::ProjectConfig;
    static constexpr const char* name = "ProjectConfig";
    static constexpr const char* module = "quillory_lib::models::project";
    // Each omit_if_default entry pairs a member with its test from settings.h and that test's
    // name. When the test holds, the section is not written.
    static auto fields() {
        return std::tuple{
            required("project", &T::project),
            defaulted("outline", &T::outline),
            defaulted("writing", &T::writing),
            omit_if_default("view", &T::view, &settings::is_default_view, "is_default_view")
                .with_doc(" Sidebar/file-tree view preferences. Overrides global `~/.quillory/settings.json`."),
            omit_if_default("new_file", &T::new_file, &settings::is_default_new_file, "is_default_new_file")
                .renamed("new_file")
                .with_doc(" New-file template preferences. Overrides global."),
            omit_if_default("plugins", &T::plugins, &settings::is_default_plugins, "is_default_plugins")
                .with_doc(" Per-plugin enable flags (deltas from the global default map)."),
            defaulted_omittable("active_image_host_id", &T::active_image_host_id)
                .with_doc(" Per-project override for which image host is active. Credentials\n"
                          " stay in global settings — only the pointer to a configured host\n"
                          " can be overridden here."),
        };
    }
};

}  // namespace quillory_lib::models::wire
