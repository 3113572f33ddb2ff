// A depth-first, pre-order walk of a folder for project search: entries in the order
// the file system lists them, a sub-folder's subtree right after its own entry, links
// neither entered nor reported (only the root is followed), unreadable entries skipped.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillory_lib::services::dir_walk {

struct Visitor {
    // Whether to walk into the folder with this name.
    std::function<bool(std::string_view name)> enter;
    // A regular file: its path (root joined with the names below it), its name, and
    // whether it is the root itself. Returns false to end the whole walk.
    std::function<bool(const std::string& path, std::string_view name, bool is_root)> file;
};

// Walks `root`; a root that is a file is the whole walk, a missing one an empty walk.
void walk(const std::string& root, const Visitor& visitor);

// "dir/name", adding no separator after one that `dir` already ends with.
std::string join(const std::string& dir, std::string_view name);

}  // namespace quillory_lib::services::dir_walk
