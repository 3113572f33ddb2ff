// write_template_file and rename_template_file: a project template written whole from
// the dialog's front matter and body, or given a new id.
#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "commands/template_files/template_files.h"
#include "commands/template_files/template_folders.h"
#include "commands/template_files/template_format.h"
#include "services/atomic_write.h"
#include "services/rename_no_replace.h"

namespace quillory_lib::commands::template_files {
namespace {

// Absent, or white space only. Used for the new-file check, so a default file name of spaces is
// refused.
bool blank(const std::optional<std::string>& text) { return !text || trim_white_space(*text).empty(); }

// Only the empty string is dropped. A value of white space is kept and written, quoted by the
// writer because it starts with a space.
std::optional<std::string> unless_empty(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

}  // namespace

AppResult<TemplateFileSummary> write_template_file(const std::string& project_dir, const std::string& id,
                                                   const TemplateFrontMatterInput& front_matter, const std::string& body) {
    // Every check runs before the folder is created, so a refused write leaves no .quillory folder
    // behind.
    if (auto valid = validate_template_id(id); !valid) return std::unexpected(valid.error());
    if (auto dir = check_project_dir(project_dir); !dir) return std::unexpected(dir.error());
    // A name of white space only is refused here, though the reader itself would accept any name.
    if (trim_white_space(front_matter.name).empty())
        return std::unexpected(AppError::invalid_input("template name must not be empty"));
    if (front_matter.mode == TemplateMode::NewFile && blank(front_matter.default_filename))
        return std::unexpected(AppError::invalid_input("new-file mode requires a non-empty defaultFilename"));

    auto folder = ensure_project_templates_dir(project_dir);
    if (!folder) return std::unexpected(folder.error());

    // Empty optional fields are left out, so the written file has no empty keys. The reader treats
    // an empty value as absent either way.
    const TemplateFrontMatterInput written{.name = front_matter.name,
                                           .mode = front_matter.mode,
                                           .description = unless_empty(front_matter.description),
                                           .default_filename = unless_empty(front_matter.default_filename)};
    const std::string text = render_template_file(written, body);
    const auto target = template_path(*folder, id);
    // The temporary file sits in the target's own folder, so the rename stays within one file
    // system.
    const auto tmp = std::filesystem::path(target.string() + std::string(services::atomic_write::kTempSuffix));
    {
        // The lock covers the write and the rename together. Two writes of one id share the
        // temporary name, and without the lock one could rename the other's half-written file.
        std::lock_guard lock(template_write_lock());
        if (auto ok = write_temp_file(tmp, text); !ok) return std::unexpected(ok.error());
        // Replacing the template of this id is the point of a write.
        if (std::rename(tmp.c_str(), target.c_str()) != 0) return std::unexpected(AppError::io_errno(errno));
    }

    // The summary is parsed from the rendered text, not reread from disk, so a change to the file
    // after the rename cannot alter what is returned.
    auto parsed = parse_template_file(text);
    if (!parsed) return std::unexpected(parsed.error());
    return summary_from_front_matter(id, TemplateSource::Project, parsed->front_matter);
}

AppResult<TemplateFileSummary> rename_template_file(const std::string& project_dir, const std::string& old_id,
                                                    const std::string& new_id) {
    if (auto valid = validate_template_id(old_id); !valid) return std::unexpected(valid.error());
    if (auto valid = validate_template_id(new_id); !valid) return std::unexpected(valid.error());
    // Equal ids are refused before the disk is touched, since renaming a file onto itself would
    // succeed without changing anything.
    if (old_id == new_id) return std::unexpected(AppError::invalid_input("new id equals old id; nothing to rename"));
    if (auto dir = check_project_dir(project_dir); !dir) return std::unexpected(dir.error());

    const auto folder = project_templates_dir(project_dir);
    const auto from = template_path(folder, old_id);
    const auto to = template_path(folder, new_id);
    // path_exists follows links, so a dangling link under the old id counts as missing.
    if (!path_exists(from)) return std::unexpected(AppError::file_not_found(fmt::format("template {}.md", old_id)));
    const auto taken = [&] { return AppError::invalid_input(fmt::format("template {}.md already exists", new_id)); };
    // This early test gives the usual message for a taken id. The rename below is what actually
    // prevents replacing a file.
    if (path_exists(to)) return std::unexpected(taken());
    // A template that appeared under the new id since the test above is refused too.
    if (const int err = services::rename_no_replace::rename_no_replace(from.string(), to.string()); err != 0)
        return std::unexpected(err == EEXIST ? taken() : AppError::io_errno(err));

    // The summary is read from the file at its new name. A file that does not parse is reported as
    // an error even though the rename has already happened.
    auto text = read_utf8_file(to);
    if (!text) return std::unexpected(text.error());
    auto parsed = parse_template_file(*text);
    if (!parsed) return std::unexpected(parsed.error());
    return summary_from_front_matter(new_id, TemplateSource::Project, parsed->front_matter);
}

}  // namespace quillory_lib::commands::template_files
