// A depth-first, pre-order walk of a folder (project search, snapshots): entries in the
// order the file system lists them, a sub-folder's subtree right after its own entry,
// links to folders never entered (only the root is followed), unreadable entries skipped.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillory_lib::services::dir_walk {

struct Visitor {
    // Whether to walk into the folder at this path with this name.
    std::function<bool(const std::string& path, std::string_view name)> enter;
    // A regular file: its path (root joined with the names below it), its name, and
    // whether it is the root itself. Returns false to end the whole walk.
    std::function<bool(const std::string& path, std::string_view name, bool is_root)> file;
    // Whether a link that leads to a regular file is reported as that file; otherwise
    // links are not reported at all.
    bool files_through_links = false;
};

// Walks `root`; a root that is a file is the whole walk, a missing one an empty walk.
void walk(const std::string& root, const Visitor& visitor);

// "dir/name", adding no separator after one that `dir` already ends with.
std::string join(const std::string& dir, std::string_view name);

}  // namespace quillory_lib::services::dir_walk
