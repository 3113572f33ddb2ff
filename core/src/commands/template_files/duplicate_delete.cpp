// duplicate_bundled_template and delete_template_file: a project's own copy of a
// bundled template, and the removal of a project template.
#include <cerrno>
#include <cstdint>

#include <unistd.h>

#include <fmt/format.h>

#include "commands/template_files/template_files.h"
#include "commands/template_files/template_folders.h"
#include "commands/template_files/template_format.h"
#include "services/atomic_write.h"
#include "services/rename_no_replace.h"

namespace quillory_lib::commands::template_files {
namespace {

// Last value the counter may reach. next() increments before comparing, so "<id>-998" is the last
// id it hands out.
constexpr uint32_t kLastCopyCounter = 999;

// The copy ids tried after the bundled id itself: "<id>-2" up to "<id>-998".
struct CopyIds {
    std::string bundled_id;
    uint32_t counter = 2;
    AppResult<std::string> next() {
        std::string id = fmt::format("{}-{}", bundled_id, counter);
        ++counter;
        // Worked example: with counter at 998, next() builds "x-998" and counter becomes 999,
        // which passes. At 999 it builds "x-999", counter reaches 1000, and the built id is
        // discarded for the error.
        if (counter > kLastCopyCounter) return std::unexpected(AppError::other("too many existing copies of this template"));
        return id;
    }
};

}  // namespace

AppResult<TemplateFileSummary> duplicate_bundled_template(const std::string& project_dir, const std::string& bundled_id,
                                                          const std::optional<std::string>& new_id) {
    // The id is validated before template_path joins it into a path under the bundled folder.
    if (auto valid = validate_template_id(bundled_id); !valid) return std::unexpected(valid.error());
    if (auto dir = check_project_dir(project_dir); !dir) return std::unexpected(dir.error());
    const auto bundled_dir = bundled_templates_dir();
    if (!bundled_dir) return std::unexpected(bundled_dir.error());
    const auto source = template_path(*bundled_dir, bundled_id);
    if (!path_exists(source))
        return std::unexpected(AppError::file_not_found(fmt::format("bundled template {}", bundled_id)));
    const auto text = read_utf8_file(source);
    if (!text) return std::unexpected(text.error());
    // Only a well-formed template is copied; its content is taken byte for byte.
    if (auto parsed = parse_template_file(*text); !parsed) return std::unexpected(parsed.error());
    const auto folder = ensure_project_templates_dir(project_dir);
    if (!folder) return std::unexpected(folder.error());

    // The same message serves the check before writing and the race found at rename time.
    const auto taken = [](const std::string& id) {
        return AppError::invalid_input(fmt::format("template {}.md already exists", id));
    };
    CopyIds free_ids{.bundled_id = bundled_id};
    std::string id;
    // A named id gets no numbering: it is used as given or refused at once. Worked example without
    // one: with "outline" and "outline-2" in the folder, the loop settles on "outline-3".
    if (new_id) {
        if (auto valid = validate_template_id(*new_id); !valid) return std::unexpected(valid.error());
        id = *new_id;
        if (path_exists(template_path(*folder, id))) return std::unexpected(taken(id));
    } else {
        id = bundled_id;
        while (path_exists(template_path(*folder, id))) {
            auto next = free_ids.next();
            if (!next) return std::unexpected(next.error());
            id = std::move(*next);
        }
    }

    {
        // template_write_lock serialises writers. The temporary name is taken from the first
        // chosen id and keeps that name while id moves on. rename_no_replace only moves the file
        // onto a name where nothing is.
        std::lock_guard lock(template_write_lock());
        const auto tmp =
            std::filesystem::path(template_path(*folder, id).string() + std::string(services::atomic_write::kTempSuffix));
        if (auto written = write_temp_file(tmp, *text); !written) return std::unexpected(written.error());
        // A copy that appeared under the chosen id meanwhile is kept: numbering goes on,
        // and a named id is reported as taken.
        for (;;) {
            const int err = services::rename_no_replace::rename_no_replace(tmp.string(), template_path(*folder, id).string());
            if (err == 0) break;
            // Any result other than 0 or EEXIST ends the copy with that errno.
            if (err != EEXIST) return std::unexpected(AppError::io_errno(err));
            if (new_id) {
                ::unlink(tmp.c_str());
                return std::unexpected(taken(id));
            }
            auto next = free_ids.next();
            if (!next) {
                ::unlink(tmp.c_str());
                return std::unexpected(next.error());
            }
            id = std::move(*next);
        }
    }

    // The earlier parse result was scoped to its if-statement. The text is unchanged, so this
    // second parse gets the same front matter for the summary.
    auto parsed = parse_template_file(*text);
    if (!parsed) return std::unexpected(parsed.error());
    // id here is the name actually written, which can differ from bundled_id after numbering.
    return summary_from_front_matter(id, TemplateSource::Project, parsed->front_matter);
}

AppResult<void> delete_template_file(const std::string& project_dir, const std::string& id) {
    if (auto valid = validate_template_id(id); !valid) return std::unexpected(valid.error());
    if (auto dir = check_project_dir(project_dir); !dir) return std::unexpected(dir.error());
    // project_templates_dir is used here rather than ensure_project_templates_dir, and only the
    // project folder is searched. Bundled templates cannot be deleted through this path.
    const auto path = template_path(project_templates_dir(project_dir), id);
    if (!path_exists(path)) return std::unexpected(AppError::file_not_found(fmt::format("template {}.md", id)));
    // A file removed between the existence check and unlink surfaces here as an io error carrying
    // errno, not as file_not_found.
    if (::unlink(path.c_str()) != 0) return std::unexpected(AppError::io_errno(errno));
    return {};
}

}  // namespace quillory_lib::commands::template_files
