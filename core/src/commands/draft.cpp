#include "commands/draft.h"

#include <cerrno>
#include <vector>

#include <unistd.h>

#include "services/store_file.h"
#include "services/text.h"

namespace quillory_lib::commands::draft {
namespace {

namespace store_file = services::store_file;

constexpr std::string_view kDraftsFolder = ".quillory/drafts";
constexpr std::string_view kNoteSuffix = ".draft.md";
constexpr std::string_view kUnknownKey = "unknown";

struct Component {
    std::string_view text;
    size_t end = 0;  // offset just past it in the path text
};

// The path's components as the platform splits them: the root, then the names; empty
// and "." components count for nothing except a leading ".".
std::vector<Component> components(std::string_view path) {
    std::vector<Component> out;
    size_t i = 0;
    if (path.starts_with('/')) {
        out.push_back({path.substr(0, 1), 1});
        i = 1;
    }
    while (i < path.size()) {
        const size_t slash = path.find('/', i);
        const size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view name = path.substr(i, end - i);
        const bool leading_dot = name == "." && i == 0;
        if (!name.empty() && (name != "." || leading_dot)) out.push_back({name, end});
        i = end + 1;
    }
    return out;
}

// The path text without separators or "." components at either end.
std::string_view trim_separators(std::string_view rest) {
    for (;;) {
        if (rest.starts_with('/')) rest.remove_prefix(1);
        else if (rest == "." || rest.starts_with("./")) rest.remove_prefix(1);
        else break;
    }
    for (;;) {
        if (rest.ends_with('/')) rest.remove_suffix(1);
        else if (rest == "." || rest.ends_with("/.")) rest.remove_suffix(1);
        else break;
    }
    return rest;
}

std::string replace_slashes(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '/') out += "__";
        else out += c;
    }
    return out;
}

// A key that names a parent, a root of its own, or holds a NUL (which would cut the
// path short) could put the note outside the drafts folder.
bool key_stays_inside(std::string_view key) {
    if (key.starts_with('/') || key.find('\0') != std::string_view::npos) return false;
    for (const Component& c : components(key)) {
        if (c.text == "..") return false;
    }
    return true;
}

}  // namespace

std::string draft_note_key(std::string_view project_dir, std::string_view file_path) {
    const auto project = components(project_dir);
    const auto file = components(file_path);
    bool under = file.size() >= project.size();
    for (size_t i = 0; under && i < project.size(); ++i) under = project[i].text == file[i].text;
    if (under) {
        const size_t start = project.empty() ? 0 : file[project.size() - 1].end;
        return replace_slashes(services::text::lossy_utf8(trim_separators(file_path.substr(start))));
    }
    // A file outside the project is known by its name; a path ending in ".." or a bare root has none.
    if (!file.empty() && file.back().text != ".." && file.back().text != "/" && file.back().text != ".")
        return services::text::lossy_utf8(file.back().text);
    return std::string(kUnknownKey);
}

AppResult<std::string> draft_note_path(std::string_view project_dir, std::string_view file_path) {
    const std::string key = draft_note_key(project_dir, file_path);
    if (!key_stays_inside(key)) return std::unexpected(AppError::path_not_allowed(std::string(file_path)));
    std::string path(project_dir);
    if (!path.empty() && !path.ends_with('/')) path += '/';
    path += kDraftsFolder;
    path += '/';
    path += key;
    path += kNoteSuffix;
    return path;
}

AppResult<std::optional<std::string>> read_draft_note(const std::string& project_dir, const std::string& file_path) {
    const auto path = draft_note_path(project_dir, file_path);
    if (!path) return std::unexpected(path.error());
    if (!store_file::path_exists(*path)) return std::optional<std::string>();
    auto text = store_file::read_text(*path);
    if (!text) return std::unexpected(text.error());
    return std::optional<std::string>(std::move(*text));
}

AppResult<void> write_draft_note(const std::string& project_dir, const std::string& file_path, const std::string& content) {
    const auto path = draft_note_path(project_dir, file_path);
    if (!path) return std::unexpected(path.error());
    return store_file::write_text(*path, content);
}

AppResult<void> delete_draft_note(const std::string& project_dir, const std::string& file_path) {
    const auto path = draft_note_path(project_dir, file_path);
    if (!path) return std::unexpected(path.error());
    if (!store_file::path_exists(*path)) return {};
    if (::unlink(path->c_str()) != 0) return std::unexpected(AppError::io_errno(errno));
    return {};
}

AppResult<bool> has_draft_note(const std::string& project_dir, const std::string& file_path) {
    const auto path = draft_note_path(project_dir, file_path);
    if (!path) return std::unexpected(path.error());
    return store_file::path_exists(*path);
}

}  // namespace quillory_lib::commands::draft
