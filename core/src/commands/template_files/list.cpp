// list_template_files: every valid template of the bundled folder and of the project.
#include <algorithm>
#include <cerrno>
#include <set>

#include <dirent.h>
#include <sys/stat.h>

#include "commands/template_files/template_files.h"
#include "commands/template_files/template_folders.h"
#include "commands/template_files/template_format.h"
#include "services/entry_names.h"
#include "services/text.h"

namespace quillory_lib::commands::template_files {
namespace {

// The entry's summary, or nothing when it is no valid template file.
std::optional<TemplateFileSummary> summarise(const std::filesystem::path& path, std::string_view file_name,
                                             TemplateSource source) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const auto split = services::entry_names::split_name(file_name);
    if (split.extension != "md") return std::nullopt;
    // Bytes that are no UTF-8 become U+FFFD, which the id rule refuses.
    const std::string id = services::text::lossy_utf8(split.stem);
    if (!validate_template_id(id)) return std::nullopt;
    const auto text = read_utf8_file(path);
    if (!text) return std::nullopt;
    const auto parsed = parse_template_file(*text);
    if (!parsed) return std::nullopt;
    auto summary = summary_from_front_matter(id, source, parsed->front_matter);
    if (!summary) return std::nullopt;
    return std::move(*summary);
}

// The folder's templates in listing order; a missing folder has none.
AppResult<std::vector<TemplateFileSummary>> scan(const std::filesystem::path& folder, TemplateSource source) {
    std::vector<TemplateFileSummary> found;
    if (!path_exists(folder)) return found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::unexpected(AppError::io_errno(errno));
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            const int err = errno;
            ::closedir(dir);
            if (err != 0) return std::unexpected(AppError::io_errno(err));
            return found;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (auto summary = summarise(folder / entry->d_name, name, source)) found.push_back(std::move(*summary));
    }
}

// By the names' bytes; equal names keep the listing's order.
void sort_by_name(std::vector<TemplateFileSummary>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const TemplateFileSummary& a, const TemplateFileSummary& b) { return a.name < b.name; });
}

bool is_folder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

AppResult<std::vector<TemplateFileSummary>> list_template_files(const std::optional<std::string>& project_dir) {
    const auto bundled_dir = bundled_templates_dir();
    if (!bundled_dir) return std::unexpected(bundled_dir.error());
    auto bundled = scan(*bundled_dir, TemplateSource::Bundled);
    if (!bundled) return std::unexpected(bundled.error());
    sort_by_name(*bundled);

    std::vector<TemplateFileSummary> project;
    if (project_dir && is_folder(*project_dir)) {
        auto scanned = scan(project_templates_dir(*project_dir), TemplateSource::Project);
        if (!scanned) return std::unexpected(scanned.error());
        project = std::move(*scanned);
        sort_by_name(project);
    }

    // A project template stands in for the bundled template of the same id.
    std::set<std::string, std::less<>> shadowing;
    for (const auto& t : project) shadowing.insert(t.id);
    std::vector<TemplateFileSummary> out;
    out.reserve(bundled->size() + project.size());
    for (auto& t : *bundled)
        if (!shadowing.contains(t.id)) out.push_back(std::move(t));
    for (auto& t : project) out.push_back(std::move(t));
    return out;
}

}  // namespace quillory_lib::commands::template_files
