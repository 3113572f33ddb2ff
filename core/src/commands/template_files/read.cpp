// read_template_file: one template whole, from the bundled folder or the project's.
#include <fmt/format.h>

#include "commands/template_files/template_files.h"
#include "commands/template_files/template_folders.h"
#include "commands/template_files/template_format.h"

namespace quillory_lib::commands::template_files {

// Each of the three steps passes its own AppError through unchanged, so a failed read, a malformed
// file or a bad mode reaches the caller. The listing instead skips such files silently. The id is
// not checked here; it goes into the summary as given.
AppResult<TemplateFile> load_template_file(const std::string& path, const std::string& id, TemplateSource source) {
    auto text = read_utf8_file(path);
    if (!text) return std::unexpected(text.error());
    auto parsed = parse_template_file(*text);
    if (!parsed) return std::unexpected(parsed.error());
    auto summary = summary_from_front_matter(id, source, parsed->front_matter);
    if (!summary) return std::unexpected(summary.error());
    return TemplateFile{.summary = std::move(*summary), .body = std::move(parsed->body)};
}

AppResult<TemplateFile> read_template_file(TemplateSource source, const std::string& id,
                                           const std::optional<std::string>& project_dir) {
    // The id is checked before it becomes part of a path, so only a-z, 0-9 and "-" can reach
    // template_path, never a "/" or ".".
    if (auto valid = validate_template_id(id); !valid) return std::unexpected(valid.error());
    std::filesystem::path path;
    if (source == TemplateSource::Bundled) {
        // The project folder plays no part for a bundled template.
        auto folder = bundled_templates_dir();
        if (!folder) return std::unexpected(folder.error());
        path = template_path(*folder, id);
        // The existence test turns a missing file into FileNotFound naming the bundled id. A file
        // that vanishes after this test shows up as the read's own error instead.
        if (!path_exists(path)) return std::unexpected(AppError::file_not_found(fmt::format("bundled template {}", id)));
    } else {
        // A project read without project_dir is InvalidInput. A path that is absent or is no
        // folder is refused by check_project_dir before the templates folder is looked at.
        if (!project_dir) return std::unexpected(AppError::invalid_input("project_dir required for project templates"));
        if (auto dir = check_project_dir(*project_dir); !dir) return std::unexpected(dir.error());
        path = template_path(project_templates_dir(*project_dir), id);
        if (!path_exists(path))
            return std::unexpected(AppError::file_not_found(fmt::format("project template {}.md", id)));
    }
    // The source is passed on so that the summary records which folder the file came from.
    return load_template_file(path.string(), id, source);
}

}  // namespace quillory_lib::commands::template_files
