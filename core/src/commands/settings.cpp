/*
 * Resolves settings in three layers, field by field: a project's .quillory/project.toml, then the
 * global settings, then built-in defaults. Writes replace whole sections in either layer through
 * each store's locked update cycle, which takes a closure that edits the loaded document. A
 * project write first requires the project file to exist and load, so it never creates a project.
 * Resolving has no error path: a missing or unloadable project file counts as no project.
 */
#include "commands/settings.h"

#include <algorithm>

#include <fmt/format.h>

#include "services/project_config.h"
#include "services/settings_store.h"
#include "services/store_file.h"

namespace quillory_lib::commands::settings {

namespace {

namespace project_config = services::project_config;
namespace settings_store = services::settings_store;

// Range that every resolved sidebar font size is clamped into.
constexpr uint16_t kMinSidebarFont = 12;
constexpr uint16_t kMaxSidebarFont = 18;

// The first present value of the project's field, then the global one, then the default.
template <class T, class Section>
T pick(const Section* project, const Section& global, std::optional<T> Section::*field, T fallback) {
    // The project value wins only when set; e.g. project sort_mode unset and global set gives the
    // global value, and neither set gives `fallback`.
    if (project && (project->*field)) return *(project->*field);
    if (global.*field) return *(global.*field);
    return fallback;
}

template <class T, class Section>
std::optional<T> pick_optional(const Section* project, const Section& global, std::optional<T> Section::*field) {
    // Unlike pick there is no default: nullopt when neither layer sets the field.
    if (project && (project->*field)) return project->*field;
    return global.*field;
}

// A given section overwrites the stored one entirely, unset fields included; an absent section
// leaves it untouched.
template <class Section>
void replace_given(Section& stored, const std::optional<Section>& given) {
    if (given) stored = *given;
}

}  // namespace

std::optional<ProjectConfig> try_read_project_config(const std::string& dir_path) {
    const auto file = project_config::project_toml_path(dir_path);
    // A missing file answers nullopt without loading; a file that fails to load also answers
    // nullopt.
    if (!services::store_file::path_exists(file)) return std::nullopt;
    auto config = project_config::load_project_config(dir_path);
    if (!config) return std::nullopt;
    return std::move(*config);
}

EffectiveSettings resolve_effective_settings(const GlobalSettings& global, const ProjectConfig* project) {
    using models::settings::NewFileConfig;
    using models::settings::ViewConfig;
    const ViewConfig* pv = project ? &project->view : nullptr;
    const NewFileConfig* pn = project ? &project->new_file : nullptr;
    const models::settings::ResolvedView view_defaults;
    const models::settings::ResolvedNewFile new_file_defaults;

    EffectiveSettings out;
    out.view.sort_mode = pick(pv, global.view, &ViewConfig::sort_mode, view_defaults.sort_mode);
    out.view.show_hidden_files = pick(pv, global.view, &ViewConfig::show_hidden_files, view_defaults.show_hidden_files);
    out.view.wrap_file_names = pick(pv, global.view, &ViewConfig::wrap_file_names, view_defaults.wrap_file_names);
    // The clamp applies to the value from any layer: 24 becomes 18 and 10 becomes 12.
    out.view.sidebar_font_size = std::clamp(
        pick(pv, global.view, &ViewConfig::sidebar_font_size, view_defaults.sidebar_font_size), kMinSidebarFont,
        kMaxSidebarFont);

    out.new_file.template_ = pick(pn, global.new_file, &NewFileConfig::template_, new_file_defaults.template_);
    out.new_file.detect_from_folder =
        pick(pn, global.new_file, &NewFileConfig::detect_from_folder, new_file_defaults.detect_from_folder);
    out.new_file.auto_rename_from_h1 =
        pick(pn, global.new_file, &NewFileConfig::auto_rename_from_h1, new_file_defaults.auto_rename_from_h1);
    out.new_file.default_dir = pick_optional(pn, global.new_file, &NewFileConfig::default_dir);
    out.new_file.last_used_dir = pick_optional(pn, global.new_file, &NewFileConfig::last_used_dir);

    // Plugins merge per id instead of by section: global {a:on, b:on} with project {b:off} gives
    // {a:on, b:off}.
    out.plugins.enabled = global.plugins.enabled;
    if (project)
        for (const auto& [id, on] : project->plugins.enabled) out.plugins.enabled[id] = on;

    // True whenever a project config loaded, even one that sets nothing.
    out.is_project_scoped = project != nullptr;
    return out;
}

AppResult<GlobalSettings> get_global_settings() { return settings_store::load_global_settings(); }

AppResult<void> write_global_settings(const std::optional<ViewConfig>& view, const std::optional<NewFileConfig>& new_file,
                                      const std::optional<PluginsConfig>& plugins) {
    // One locked cycle, so that two windows changing different sections keep both.
    auto saved = settings_store::update_global_settings([&](GlobalSettings& doc) {
        replace_given(doc.view, view);
        replace_given(doc.new_file, new_file);
        replace_given(doc.plugins, plugins);
    });
    if (!saved) return std::unexpected(saved.error());
    return {};
}

AppResult<void> write_project_settings(const std::string& dir_path, const std::optional<ViewConfig>& view,
                                       const std::optional<NewFileConfig>& new_file,
                                       const std::optional<PluginsConfig>& plugins) {
    // The message joins with "/" whatever the platform, and never creates a project.
    const auto not_found = AppError::file_not_found(fmt::format("{}/.quillory/project.toml", dir_path));
    // Only the existence and loadability of the config are checked here; the loaded value is
    // discarded.
    if (!try_read_project_config(dir_path)) return std::unexpected(not_found);

    auto saved = project_config::update_project_config(dir_path, [&](ProjectConfig& config) {
        replace_given(config.view, view);
        replace_given(config.new_file, new_file);
        replace_given(config.plugins, plugins);
    });
    if (saved) return {};
    // A missing or unparsable file at write time is reported with the same not-found error as the
    // check.
    switch (saved.error().kind) {
        // The file went away or broke between the check and the locked cycle.
        case AppError::Kind::FileNotFound:
        case AppError::Kind::TomlParse:
            return std::unexpected(not_found);
        case AppError::Kind::TomlSerialize:
            // Serialization failures become a generic error carrying the original detail.
            return std::unexpected(AppError::other(fmt::format("Failed to serialize project config: {}", saved.error().detail)));
        default:
            return std::unexpected(saved.error());
    }
}

AppResult<EffectiveSettings> get_effective_settings(const std::optional<std::string>& dir_path) {
    const GlobalSettings global = settings_store::load_global_settings();
    std::optional<ProjectConfig> project;
    if (dir_path) project = try_read_project_config(*dir_path);
    // The pointer into the local optional lives only for this call, which is as long as resolution
    // needs it.
    return resolve_effective_settings(global, project ? &*project : nullptr);
}

}  // namespace quillory_lib::commands::settings
