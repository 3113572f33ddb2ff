// Accelerators in the menu's notation ("CmdOrCtrl+Shift+N"), read into modifiers and a
// key for the shell to show beside an item. The menu never binds them: a key bound in
// the toolkit would be taken before the page sees it, and the page has its own handler.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillory_lib::menu {

struct Accelerator {
    bool primary = false;  // CmdOrCtrl: Ctrl here
    bool shift = false;
    bool alt = false;
    std::string key;  // one character ("N", ",") or a key name ("F11")
    bool operator==(const Accelerator&) const = default;
};

// Modifier names are matched without regard to case; none when the text has no key or
// names an unknown modifier.
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace quillory_lib::menu
