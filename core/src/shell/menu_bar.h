// Each window's menu bar, realised from the application menu. GTK thread only.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/shell.h"

namespace quillory_lib::shell {

// Puts the current application menu above the page of a new window.
void attach_menu_bar(ShellWindow* window);

// The window's item with this id: a text item's id, or a predefined kind's name
// ("quit", "close-window"); the first when several share it; null when there is none.
GtkMenuItem* find_menu_item(ShellWindow* window, std::string_view id);

// What the window's menu bar shows, read back from its widgets: per submenu its title
// and entries, each with the text on screen, its accelerator label and whether it is enabled.
nlohmann::json describe_menu_bar(ShellWindow* window);

}  // namespace quillory_lib::shell
