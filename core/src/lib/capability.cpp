/*
 * Expands a fixed grant table into a map from "plugin:<plugin>|<command>" keys to allow entries,
 * and checks one call against such a map. resolve gives every command of every grant one local
 * entry limited to the shared window patterns, and resolved_allow_list builds that map once in a
 * function-local static. check finds the key, keeps only entries whose local flag equals the
 * page's, and allows the call when any of their patterns glob-matches the window label through
 * label_matches.
 */
#include "lib/capability.h"

#include <fmt/format.h>

#include <initializer_list>

namespace quillory_lib::capability {
namespace {

// The commands are string_view literals in an initializer_list, so the table owns no strings;
// resolve formats them into keys.
struct Grant {
    std::string_view plugin;
    std::initializer_list<std::string_view> commands;
};

// In the order the capability names its permissions; a command named twice gets two entries.
const Grant kGrants[] = {
    {"path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
    {"event", {"listen", "unlisten", "emit", "emit_to"}},
    {"window",
     {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
      "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
      "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title",
      "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position",
      "theme", "is_always_on_top", "internal_toggle_maximize"}},
    {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"app", {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener", "remove_listener"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"resources", {"close"}},
    {"menu",
     {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
      "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled",
      "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked",
      "set_checked", "set_icon"}},
    {"tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
      "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"}},
    {"window", {"close", "destroy", "set_focus", "set_title", "show", "start_dragging"}},
    {"webview", {"create_webview_window"}},
    {"dialog", {"message", "save", "open"}},
    {"dialog", {"message"}},
    {"dialog", {"message"}},
    {"process", {"exit", "restart"}},
    {"process", {"restart"}},
    {"shell", {"open"}},
    {"updater", {"check", "download", "install", "download_and_install"}},
    {"updater", {"check", "download", "install", "download_and_install"}},
};

const std::vector<std::string> kWindows = {"main", "quillory-*"};

AllowList resolve() {
    AllowList list;
    for (const Grant& grant : kGrants) {
        for (std::string_view command : grant.commands) {
            // A key named by several grants gets one entry per grant, e.g. "plugin:dialog|message"
            // ends with three identical entries; check returns at the first match, so extra
            // entries never change its answer.
            list[fmt::format("plugin:{}|{}", grant.plugin, command)].push_back(AllowEntry{true, kWindows});
        }
    }
    return list;
}

}  // namespace

const AllowList& resolved_allow_list() {
    static const AllowList list = resolve();
    return list;
}

// Example with backtracking, pattern "a*b" and label "axbb": "a" matches, "*" records mark 1, "b"
// fails against "x" so l moves to 2, "b" matches, then the pattern runs out with "b" left in the
// label, so it retries from mark 3 and ends with p at the pattern's end.
bool label_matches(std::string_view pattern, std::string_view label) {
    // Iterative glob with backtracking to the last "*".
    std::size_t p = 0, l = 0, star = std::string_view::npos, mark = 0;
    while (l < label.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = l;
        } else if (p < pattern.size() && pattern[p] == label[l]) {
            ++p;
            ++l;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            l = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Trailing stars match nothing, so an empty label matches only a pattern made of stars.
    return p == pattern.size();
}

std::optional<std::string> check(const AllowList& list, std::string_view key, std::string_view label,
                                 bool local_page) {
    if (const auto it = list.find(key); it != list.end()) {
        for (const AllowEntry& entry : it->second) {
            // Every entry built here is local, so a page that is not local is refused for every
            // key.
            if (entry.local != local_page) continue;
            for (const auto& pattern : entry.windows) {
                if (label_matches(pattern, label)) return std::nullopt;
            }
        }
    }
    // An unknown key gets the same refusal as a known key with no matching window.
    return fmt::format("Command {} not allowed by ACL", key);
}

}  // namespace quillory_lib::capability
