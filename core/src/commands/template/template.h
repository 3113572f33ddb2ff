// Commands of the project templates: the user template store and its helpers
// (user_store.cpp), the built-in catalogue with its seed texts (builtin.cpp), listing
// (list.cpp), creating a project (create_project.cpp), saving a project as a template
// (save_as_template.cpp) and importing a ZIP archive (import_zip.cpp).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/app_error.h"
#include "models/template.h"

namespace quillory_lib::commands::template_ {

namespace fs = std::filesystem;
using models::template_::TemplateInfo;
using models::template_::TemplateMeta;

// ---- the user template store

// `QUILLORY_TEMPLATES_DIR` when set to non-empty UTF-8, else `templates` in the data root.
fs::path user_templates_root();
// 1 to 96 bytes of a-z, 0-9 and "-".
AppResult<void> validate_user_template_id(std::string_view id);
// Lower-cased, every character that is neither a letter nor a digit made "-", dashes
// trimmed at both ends; the result must pass the id rule.
AppResult<std::string> slugify_template_name(std::string_view name);
AppResult<TemplateMeta> read_template_meta(std::string_view text);
AppResult<std::string> template_meta_to_toml(const TemplateMeta& meta);
// Copies a folder tree, following links. A link that leads back to a folder being copied
// fails the copy, and a destination inside the source is not copied into itself.
AppResult<void> copy_dir_recursive(const fs::path& source, const fs::path& destination);
// True when `path` is `folder` or lies inside it (links resolved).
bool lies_within(const fs::path& path, const fs::path& folder);
// Creates `dir` itself exclusively (its parents as needed): "Template '{id}' already
// exists" when it is there already, so two writers never share one template folder.
AppResult<void> claim_template_folder(const fs::path& dir, std::string_view id);

AppResult<void> delete_template(const std::string& template_id);

// ---- built-in templates

struct BuiltinTemplate {
    std::string_view id;
    std::string_view name;
    std::string_view category;
    std::string_view description;
};
std::span<const BuiltinTemplate> builtin_templates();
bool is_builtin_id(std::string_view id);

struct SeedFile {
    std::string path;  // relative, "/" between names
    std::string text;
};
// The files a built-in template writes, in order.
std::vector<SeedFile> builtin_seed_files(std::string_view id, bool chinese, std::string_view project_name,
                                         std::string_view journal_date);
// The generated `project.toml` of a built-in template.
std::string builtin_project_toml(std::string_view id, bool chinese, std::string_view project_name);
// The UTC calendar date of the instant, "YYYY-MM-DD"; instants before 1970 count as 1970-01-01.
std::string utc_date(std::chrono::system_clock::time_point now);

// ---- commands

AppResult<std::vector<TemplateInfo>> list_templates();
AppResult<std::string> create_project_from_template(const std::string& template_id, const std::string& project_name,
                                                    const std::string& parent_dir, const std::string& locale);
AppResult<TemplateInfo> save_project_as_template(const std::string& project_dir, const std::string& template_name);
AppResult<TemplateInfo> import_template_zip(const std::string& zip_path);

}  // namespace quillory_lib::commands::template_
