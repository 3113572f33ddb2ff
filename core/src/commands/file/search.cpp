#include "commands/file/search.h"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/dir_walk.h"
#include "services/search_lower.h"
#include "services/text_search.h"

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

bool read_whole(const std::string& path, std::string& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    size_t want = fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    size_t size = 0;
    bool ok = true;
    for (;;) {
        // One byte of room beyond the expected size tells end of file from a file that grew.
        if (out.size() < want + 1) out.resize_and_overwrite(want + 1, [](char*, size_t n) { return n; });
        const ssize_t got = read(fd, out.data() + size, out.size() - size);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        size += static_cast<size_t>(got);
        if (size == out.size()) want = out.size() * 2;
    }
    close(fd);
    out.resize(size);
    return ok;
}

}  // namespace

AppResult<std::vector<SearchMatch>> search_in_project(const std::string& dir_path, const std::string& query) {
    std::vector<SearchMatch> results;
    if (query.empty()) return results;
    const std::string q = services::search_lower::lower(query);
    if (q.empty()) return results;

    std::string content, scratch;
    services::dir_walk::Visitor visitor;
    // Files below a hidden folder are never searched, so its subtree is not worth walking.
    visitor.enter = [](std::string_view name) { return !is_hidden(name); };
    visitor.file = [&](const std::string& path, std::string_view name, bool is_root) {
        if (!has_searched_extension(name)) return true;
        if (!is_root && is_hidden(name)) return true;
        if (!read_whole(path, content)) return true;
        services::text_search::search_text(content, q, scratch, [&](const services::text_search::Hit& hit) {
            results.push_back({path, std::string(name), hit.line_number, std::string(hit.line), hit.start_utf16, hit.end_utf16});
            return results.size() < kSearchResultLimit;
        });
        return results.size() < kSearchResultLimit;
    };
    services::dir_walk::walk(dir_path, visitor);
    return results;
}

}  // namespace quillory_lib::commands::file
