// The window capability: which of the shell's own "plugin:" commands a window may call.
// The application's own commands are not listed and never checked here.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory_lib::capability {

struct AllowEntry {
    bool local = true;  // the application's own pages only
    std::vector<std::string> windows;
};

// Command key ("plugin:window|set_title") to one entry per permission naming it.
using AllowList = std::map<std::string, std::vector<AllowEntry>, std::less<>>;

// The resolved allow list granted to "main" and "quillory-*".
const AllowList& resolved_allow_list();

// Glob of the window patterns: "*" stands for any run of characters, case-sensitive,
// matched against the whole label.
bool label_matches(std::string_view pattern, std::string_view label);

// nullopt when allowed, else "Command {} not allowed by ACL".
std::optional<std::string> check(const AllowList& list, std::string_view key, std::string_view label,
                                 bool local_page);

}  // namespace quillory_lib::capability
