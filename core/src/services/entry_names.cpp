/*
 * Works on slash-separated paths as strings, with one file-system check. `components` splits a
 * path into parts, keeping a leading "/" as its own part and dropping empty and "." parts. The
 * path comparisons work on these lists, so repeated and trailing slashes don't matter, but ".."
 * and links are not resolved. The rest builds and splits entry names for numbering and copies.
 */
#include "services/entry_names.h"

#include <vector>

#include <sys/stat.h>

#include <fmt/format.h>

namespace quillory_lib::services::entry_names {
namespace {

bool is_sep(char c) { return c == '/'; }

// "/a//./b/" gives {"/", "a", "b"}; ".." stays an ordinary part.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    if (!path.empty() && is_sep(path.front())) out.push_back("/");
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && is_sep(path[i])) ++i;
        const size_t start = i;
        while (i < path.size() && !is_sep(path[i])) ++i;
        const auto part = path.substr(start, i - start);
        if (part.empty() || part == ".") continue;
        out.push_back(part);
    }
    return out;
}

std::string_view trim_trailing(std::string_view path) {
    // "a/b/" and "a/b/." name b.
    for (;;) {
        if (path.size() > 1 && is_sep(path.back())) path.remove_suffix(1);
        else if (path.size() > 2 && path.ends_with("/.")) path.remove_suffix(2);
        else return path;
    }
}

}  // namespace

std::string join(std::string_view folder, std::string_view name) {
    if (folder.empty() || is_sep(folder.back())) return fmt::format("{}{}", folder, name);
    return fmt::format("{}/{}", folder, name);
}

std::optional<std::string> parent(std::string_view path) {
    path = trim_trailing(path);
    if (path.empty() || path == "/" || path == ".") return std::nullopt;
    const auto slash = path.rfind('/');
    // A bare name such as "a" has an empty parent, "/a" has "/", and "a//b" has "a".
    if (slash == std::string_view::npos) return std::string();
    auto head = path.substr(0, slash);
    while (head.size() > 1 && is_sep(head.back())) head.remove_suffix(1);
    if (head.empty()) return std::string("/");
    return std::string(head);
}

std::optional<std::string> file_name(std::string_view path) {
    const auto parts = components(path);
    // "/" and paths ending in ".." have no name; "a/." gives "a".
    if (parts.empty() || parts.back() == "/" || parts.back() == "..") return std::nullopt;
    return std::string(parts.back());
}

bool same_path(std::string_view a, std::string_view b) { return components(a) == components(b); }

// Compares whole parts, so "a/bc" does not start with "a/b"; a path starts with itself.
bool starts_with_path(std::string_view inner, std::string_view outer) {
    const auto in = components(inner), out = components(outer);
    if (out.size() > in.size()) return false;
    for (size_t i = 0; i < out.size(); ++i)
        if (in[i] != out[i]) return false;
    return true;
}

SplitName split_name(std::string_view name) {
    const auto dot = name.rfind('.');
    // A leading dot belongs to the stem, so ".bashrc" has no extension; "a.tar.gz" splits at the
    // last dot into "a.tar" and "gz".
    if (dot == std::string_view::npos || dot == 0) return {std::string(name), std::nullopt};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

std::string numbered_file_name(const SplitName& split, unsigned n) {
    // {"report", "txt"} with 2 gives "report 2.txt".
    if (!split.extension) return fmt::format("{} {}", split.stem, n);
    return fmt::format("{} {}.{}", split.stem, n, *split.extension);
}

std::string numbered_folder_name(std::string_view name, unsigned n) { return fmt::format("{} {}", name, n); }

std::string copy_name(const SplitName& split, unsigned n) {
    const std::string ext = split.extension ? "." + *split.extension : "";
    // An n of 0 or 1 gives "report copy.txt"; 3 gives "report copy 3.txt".
    if (n <= 1) return fmt::format("{} copy{}", split.stem, ext);
    return fmt::format("{} copy {}{}", split.stem, n, ext);
}

bool exists(const std::string& path) {
    struct stat st;
    // stat follows links, so a dangling link reads as missing, and any stat failure gives false.
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace quillory_lib::services::entry_names
