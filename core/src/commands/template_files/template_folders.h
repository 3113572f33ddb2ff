// The two folders file templates live in (the read-only bundled folder beside the
// program and the project's `.quillory/templates`), the project-folder check, and the
// file steps the template commands share.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "models/app_error.h"

namespace quillory_lib::commands::template_files {

// The path must exist and be a folder; it need not be a project. Creates nothing.
AppResult<void> check_project_dir(const std::string& project_dir);

// `bundled-templates` in the program's resource folder; whether it exists is not looked at.
AppResult<std::filesystem::path> bundled_templates_dir();

// `<project_dir>/.quillory/templates`, without touching the disk.
std::filesystem::path project_templates_dir(const std::string& project_dir);

// The same folder, created with its missing parents.
AppResult<std::filesystem::path> ensure_project_templates_dir(const std::string& project_dir);

// `<id>.md` in the folder.
std::filesystem::path template_path(const std::filesystem::path& folder, std::string_view id);

// Something is at the path, links followed.
bool path_exists(const std::filesystem::path& path);

// The whole file as UTF-8 text; Io errors, "stream did not contain valid UTF-8" for other bytes.
AppResult<std::string> read_utf8_file(const std::filesystem::path& path);

// Held while a template is written through its temporary file: writes of one id
// share the temporary name.
std::mutex& template_write_lock();

// Writes `bytes` to `tmp`, created or truncated (never through a link), flushed.
AppResult<void> write_temp_file(const std::filesystem::path& tmp, std::string_view bytes);

}  // namespace quillory_lib::commands::template_files
