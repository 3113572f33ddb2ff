// The settings commands: the per-user `settings.json` as stored, section writes to it
// and to a project's `project.toml`, and the effective settings of a folder (defaults
// under the global document under the project's overlay).
#pragma once

#include <optional>
#include <string>

#include "models/app_error.h"
#include "models/project.h"
#include "models/settings.h"

namespace quillory_lib::commands::settings {

using models::project::ProjectConfig;
using models::settings::EffectiveSettings;
using models::settings::GlobalSettings;
using models::settings::NewFileConfig;
using models::settings::PluginsConfig;
using models::settings::ViewConfig;

// The folder's project configuration, or nothing when the file is missing, unreadable
// or does not read as a project. Never fails.
std::optional<ProjectConfig> try_read_project_config(const std::string& dir_path);

// Every field from the project's overlay, else the global document, else the default;
// the sidebar font size clamped to 12..18; plugin maps united, the project's entries
// winning. Pure.
EffectiveSettings resolve_effective_settings(const GlobalSettings& global, const ProjectConfig* project);

AppResult<GlobalSettings> get_global_settings();
AppResult<void> write_global_settings(const std::optional<ViewConfig>& view, const std::optional<NewFileConfig>& new_file,
                                      const std::optional<PluginsConfig>& plugins);
AppResult<void> write_project_settings(const std::string& dir_path, const std::optional<ViewConfig>& view,
                                       const std::optional<NewFileConfig>& new_file,
                                       const std::optional<PluginsConfig>& plugins);
AppResult<EffectiveSettings> get_effective_settings(const std::optional<std::string>& dir_path);

}  // namespace quillory_lib::commands::settings
