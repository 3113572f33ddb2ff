// Path texts and entry names as the workspace-file commands build them: joining,
// parents, last components, comparison by components, and the collision numbering
// of new names ("a 2.md", "notes 2", "a copy.md", "a copy 2.md").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillory_lib::services::entry_names {

// "{folder}/{name}"; no separator added when the folder is empty or ends in one.
std::string join(std::string_view folder, std::string_view name);

// The path without its last component ("" for a bare name); nullopt for a root or "".
std::optional<std::string> parent(std::string_view path);

// The last component, trailing separators and "." ignored; nullopt for a root or "..".
std::optional<std::string> file_name(std::string_view path);

// Component by component, each compared exactly; repeated separators and "." count for nothing.
bool same_path(std::string_view a, std::string_view b);
// `inner` is `outer` or lies below it.
bool starts_with_path(std::string_view inner, std::string_view outer);

// Stem and extension by the last dot; a name whose only dot leads has no extension.
struct SplitName {
    std::string stem;
    std::optional<std::string> extension;  // without its dot; "" for a trailing dot
};
SplitName split_name(std::string_view name);

// "{stem} {n}{.ext}".
std::string numbered_file_name(const SplitName& split, unsigned n);
// "{name} {n}".
std::string numbered_folder_name(std::string_view name, unsigned n);
// "{stem} copy{.ext}" for n == 1, "{stem} copy {n}{.ext}" from 2 on.
std::string copy_name(const SplitName& split, unsigned n);

// Something is at the path, links followed (a dangling link is nothing).
bool exists(const std::string& path);

}  // namespace quillory_lib::services::entry_names
