#include "commands/file/search.h"

#include <array>

#include "services/dir_walk.h"
#include "services/search_lower.h"
#include "services/text_search/file_search.h"

namespace quillory_lib::commands::file {
namespace {

// The one dot-named folder a project's own notes live in.
constexpr std::string_view kMetadataFolder = ".quillory";
constexpr std::array<std::string_view, 6> kSearchedExtensions = {"md", "markdown", "txt", "json", "jsonl", "csv"};

bool is_hidden(std::string_view name) { return name.starts_with('.') && name != kMetadataFolder; }

bool has_searched_extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    for (auto e : kSearchedExtensions) {
        if (ext == e) return true;
    }
    return false;
}

}  // namespace

AppResult<std::vector<SearchMatch>> search_in_project(const std::string& dir_path, const std::string& query) {
    std::vector<SearchMatch> results;
    if (query.empty()) return results;
    const std::string q = services::search_lower::lower(query);
    if (q.empty()) return results;

    // Files are read ahead on several threads; their hits still come in walk order.
    services::text_search::FileSearch search(q, kSearchResultLimit);
    std::vector<std::pair<std::string, std::string>> files;  // path and name, in walk order
    services::dir_walk::Visitor visitor;
    // Files below a hidden folder are never searched, so its subtree is not worth walking.
    visitor.enter = [](const std::string&, std::string_view name) { return !is_hidden(name); };
    visitor.file = [&](const std::string& path, std::string_view name, bool is_root) {
        if (!has_searched_extension(name)) return true;
        if (!is_root && is_hidden(name)) return true;
        files.emplace_back(path, name);
        return search.add(path);
    };
    services::dir_walk::walk(dir_path, visitor);
    for (auto& found : search.finish()) {
        const auto& [path, name] = files[found.file];
        for (auto& hit : found.hits)
            results.push_back({path, name, hit.line_number, std::move(hit.line), hit.start_utf16, hit.end_utf16});
    }
    return results;
}

}  // namespace quillory_lib::commands::file
