/*
 * Reports whether a folder holds a project file and loads its configuration through
 * project_config, writing nothing. detect_project checks for the file before loading it, so a
 * missing file becomes "no project", while read_project_config passes every loader error through
 * unchanged.
 */
#include "commands/project.h"

#include "services/project_config.h"
#include "services/store_file.h"

namespace quillory_lib::commands::project {

namespace project_config = services::project_config;

AppResult<std::optional<ProjectConfig>> detect_project(const std::string& dir_path) {
    // Only the file's existence is checked here; a file that exists but fails to load is an error
    // from load_project_config.
    if (!services::store_file::path_exists(project_config::project_toml_path(dir_path))) return std::nullopt;
    auto config = project_config::load_project_config(dir_path);
    if (!config) return std::unexpected(config.error());
    // The configuration is moved into the optional instead of being copied.
    return std::optional<ProjectConfig>(std::move(*config));
}

AppResult<ProjectConfig> read_project_config(const std::string& dir_path) {
    return project_config::load_project_config(dir_path);
}

}  // namespace quillory_lib::commands::project
