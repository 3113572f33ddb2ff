/*
 * Rejects workspace paths and file names by their text alone, without touching the file system.
 * ensure_path_allowed checks in order: a NUL byte, then any ".." component, then Windows system
 * folder names ignoring case, then whether an absolute path's first real component is a listed
 * system root. validate_filename applies a stricter check to a single name.
 */
#include "services/path_guard.h"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "services/text.h"

namespace quillory_lib::services::path_guard {
namespace {

// Splits on both '/' and '\\' and keeps empty parts. Example: "/a//b" gives ["", "a", "", "b"],
// and an empty path gives one empty part.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            out.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// The Windows folder names only ever match backslash paths; on this system the
// operating system's own folders are these roots. Removable drives mount under
// /media, /mnt and /run, so those stay open.
constexpr std::array<std::string_view, 12> kSystemRoots = {
    "bin", "boot", "dev", "etc", "lib", "lib32", "lib64", "libx32", "proc", "sbin", "sys", "usr"};

// Only absolute paths count. Empty and "." parts are skipped, so "//./etc/x" still reaches etc.
// The first other component decides, so "/home/usr" is allowed.
bool is_under_system_root(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    for (auto part : components(path)) {
        if (part.empty() || part == ".") continue;
        for (auto root : kSystemRoots)
            if (part == root) return true;
        return false;  // only the first real component decides
    }
    return false;
}

}  // namespace

AppResult<std::string> ensure_path_allowed(std::string_view path) {
    // This error carries the bare path, while the traversal error adds its own message.
    if (path.find('\0') != std::string_view::npos) return std::unexpected(AppError::path_not_allowed(std::string(path)));

    for (auto part : components(path)) {
        // Only a component exactly equal to ".." is refused, with either separator. "a..b" and
        // "..." pass here.
        if (part == "..")
            return std::unexpected(AppError::path_not_allowed(fmt::format("Path traversal not allowed: {}", path)));
    }

    // Lowercasing lets "\\WINDOWS" and "\\System32" match. The needles are matched anywhere as
    // substrings, so longer names that start the same way, such as "\\windowsfoo", match too.
    const std::string lower = text::unicode_lower(path);
    for (std::string_view needle : {"\\windows", "\\system32", "\\program files"}) {
        if (lower.find(needle) != std::string::npos) return std::unexpected(AppError::path_not_allowed(std::string(path)));
    }

    if (is_under_system_root(path)) return std::unexpected(AppError::path_not_allowed(std::string(path)));
    return std::string(path);
}

AppResult<std::string> validate_filename(std::string_view name) {
    // Any "..", even inside a name like "a..b", is refused, which is stricter than the path rule.
    // The empty check comes after, so an empty name gets its own message.
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
        name.find("..") != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return std::unexpected(AppError::invalid_input(fmt::format("Invalid filename: {}", name)));
    if (name.empty()) return std::unexpected(AppError::invalid_input("Filename cannot be empty"));
    return std::string(name);
}

}  // namespace quillory_lib::services::path_guard
