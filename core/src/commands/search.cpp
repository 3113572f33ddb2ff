/*
 * Searches a project folder's text files for a query: dir_walk drives the traversal, the visitor
 * chooses folders and files, and each accepted file is read whole into a reused buffer and scanned
 * by text_search. The query is lowered once with search_lower before any file is read. Each hit
 * becomes a SearchMatch, and both callbacks answer false once the results reach
 * kSearchResultLimit. Files that cannot be opened or read are skipped without an error.
 */
#include "commands/search.h"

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
// Compared exactly and case-sensitively, so "NOTES.MD" is not searched.
constexpr std::array<std::string_view, 6> kSearchedExtensions = {"md", "markdown", "txt", "json", "jsonl", "csv"};

// Every dot-named name except ".quillory" counts as hidden.
bool is_hidden(std::string_view name) { return name.starts_with('.') && name != kMetadataFolder; }

bool has_searched_extension(std::string_view name) {
    // The extension is what follows the last dot: "a.tar.md" gives "md"; a name with no dot gives
    // the empty view, which matches nothing.
    const size_t dot = name.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    for (auto e : kSearchedExtensions) {
        if (ext == e) return true;
    }
    return false;
}

// Answers false when the file cannot be opened or a read fails; on a failed read `out` keeps the
// bytes read so far.
bool read_whole(const std::string& path, std::string& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    out.clear();
    // Reserving the reported size lets the first read usually take the whole file; a size of 0
    // sends every read through the chunk.
    if (fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    std::array<char, 64 * 1024> chunk;
    bool ok = true;
    for (;;) {
        // Read straight into the buffer while it has room; files that grew go through the chunk.
        const size_t room = out.capacity() - out.size();
        ssize_t n;
        if (room > 0) {
            const size_t at = out.size();
            // Growing to capacity exposes the reserved room as writable bytes; the next resize
            // trims back to what was read, or to `at` on error.
            out.resize(out.capacity());
            n = read(fd, out.data() + at, room);
            out.resize(at + (n > 0 ? static_cast<size_t>(n) : 0));
        } else {
            n = read(fd, chunk.data(), chunk.size());
            if (n > 0) out.append(chunk.data(), static_cast<size_t>(n));
        }
        // Zero bytes read is end of file.
        if (n == 0) break;
        if (n < 0) {
            // An interrupted read is retried rather than treated as failure.
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
    }
    // Reached on every path after a successful open, so the descriptor is always closed.
    close(fd);
    return ok;
}

}  // namespace

// ordered_json keeps keys in this order; match_start and match_end carry the hit's UTF-16 offsets.
void to_json(nlohmann::ordered_json& j, const SearchMatch& m) {
    j = nlohmann::ordered_json{{"file_path", m.file_path},     {"file_name", m.file_name},
                               {"line_number", m.line_number}, {"line_text", m.line_text},
                               {"match_start", m.match_start}, {"match_end", m.match_end}};
}

AppResult<std::vector<SearchMatch>> search_in_project(const std::string& dir_path, const std::string& query) {
    std::vector<SearchMatch> results;
    // An empty query, or one empty after lowering, returns no results without walking.
    if (query.empty()) return results;
    const std::string q = services::search_lower::lower(query);
    if (q.empty()) return results;

    // Shared across files so each file reuses the buffers instead of allocating.
    std::string content, scratch;
    services::dir_walk::Visitor visitor;
    // Files below a hidden folder are never searched, so its subtree is not worth walking.
    visitor.enter = [](std::string_view name) { return !is_hidden(name); };
    visitor.file = [&](const std::string& path, std::string_view name, bool is_root) {
        if (!has_searched_extension(name)) return true;
        // A dot-named file is searched only when the walk marks it is_root.
        if (!is_root && is_hidden(name)) return true;
        if (!read_whole(path, content)) return true;
        services::text_search::search_text(content, q, scratch, [&](const services::text_search::Hit& hit) {
            results.push_back({path, std::string(name), hit.line_number, std::string(hit.line), hit.start_utf16, hit.end_utf16});
            // Stops scanning this file once the limit is reached.
            return results.size() < kSearchResultLimit;
        });
        return results.size() < kSearchResultLimit;
    };
    // The walk's own outcome is not examined; the command succeeds with whatever was collected.
    services::dir_walk::walk(dir_path, visitor);
    return results;
}

}  // namespace quillory_lib::commands::file
