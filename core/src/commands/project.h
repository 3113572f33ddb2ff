// Project detection: whether a folder is a project (it holds `.quillory/project.toml`)
// and the configuration that file gives. Neither command writes anything.
#pragma once

#include <optional>
#include <string>

#include "models/app_error.h"
#include "models/project.h"

namespace quillory_lib::commands::project {

using models::project::ProjectConfig;

// Null when nothing is at `{dir}/.quillory/project.toml`; a file that is there but does
// not read or parse is an error, not "no project".
AppResult<std::optional<ProjectConfig>> detect_project(const std::string& dir_path);

// Like detect_project, but a missing file is "File not found: {path}".
AppResult<ProjectConfig> read_project_config(const std::string& dir_path);

}  // namespace quillory_lib::commands::project
