// A project's `project.toml` in its `.quillory` folder: the text form of a
// `ProjectConfig` both ways, and the file's load and atomic save.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "models/app_error.h"
#include "models/project.h"

namespace quillory_lib::services::project_config {

using models::project::ProjectConfig;

// The record held by the text, or the reader's full error text (the caller reports
// it as "TOML parse error: {}"). Pure.
std::expected<ProjectConfig, std::string> parse_project_config_toml(std::string_view text);

// The file's text: tables in a fixed order, default overlays left out. Pure; the
// error (reported as "TOML serialize error: {}") cannot happen for any record.
std::expected<std::string, std::string> serialize_project_config_toml(const ProjectConfig& config);

// A file a new project starts with: its path below the project folder, then its content.
using SeedFile = std::pair<std::string, std::string>;
SeedFile make_seed_file(std::string_view path, std::string&& content);

// `{dir}/.quillory/project.toml`.
std::filesystem::path project_toml_path(const std::filesystem::path& project_dir);

// "File not found: {path}" when the folder holds no project file, "IO error: {}" when
// it cannot be read, "TOML parse error: {}" when it does not read as a project.
AppResult<ProjectConfig> load_project_config(const std::filesystem::path& project_dir);

// Writes the whole file atomically, creating `.quillory` when it is missing.
AppResult<void> save_project_config(const std::filesystem::path& project_dir, const ProjectConfig& config);

// Load, change and save as one step for this project file, so that two changes made at
// the same time (two windows, a view change racing the last-used folder) both survive.
AppResult<ProjectConfig> update_project_config(const std::filesystem::path& project_dir,
                                               const std::function<void(ProjectConfig&)>& change);

}  // namespace quillory_lib::services::project_config
