// The application menu as plain data: six submenus of text items (each carrying a front
// end command id), the shell's predefined items, separators and Open Recent. Building it
// touches no toolkit, so it runs on any thread; the shell turns it into each window's
// menu bar on the GTK thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "menu/labels.h"

namespace quillory_lib::menu {

inline constexpr std::string_view kAppMenuTitle = "Quillory";
inline constexpr std::string_view kOpenRecentPrefix = "open-recent:";
inline constexpr std::string_view kNoRecentId = "open-recent:__none__";
// Open Recent shows at most this many projects, the first of the list.
inline constexpr std::size_t kMaxRecentItems = 10;

// Items whose text and action belong to the shell.
enum class Predefined {
    About,
    Services,
    Hide,
    HideOthers,
    ShowAll,
    Quit,
    CloseWindow,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Minimize,
    Maximize,
    Fullscreen,
};

// A stable kebab-case name per kind ("close-window"), for the shell and its tests.
std::string_view predefined_name(Predefined kind);

struct AboutMetadata {
    std::string name;
    std::string version;
    std::string copyright;
};

struct TextItem {
    std::string id;
    std::string text;
    bool enabled = true;
    // In the notation "CmdOrCtrl+Shift+N"; shown, never bound (see menu/accelerator.h).
    std::optional<std::string> accelerator;
};

struct PredefinedItem {
    Predefined kind;
    // Only About carries a text of its own, and the metadata its dialog shows.
    std::optional<std::string> text;
    std::optional<AboutMetadata> about;
};

struct Separator {};

struct Entry;

struct Submenu {
    std::string title;
    bool enabled = true;
    std::vector<Entry> entries;
};

struct Entry {
    std::variant<TextItem, PredefinedItem, Separator, Submenu> value;
};

struct Menu {
    // In order: the application submenu, File, Edit, View, Window, Help.
    std::vector<Submenu> submenus;
};

// The whole menu from the labels and the recent list (only its first ten are shown).
// Texts are taken verbatim; nothing is validated.
Menu build_app_menu(const MenuLabels& labels, const std::vector<RecentEntry>& recent);

// The start-up menu: the built-in English labels and no recent projects.
Menu build_default_menu();

}  // namespace quillory_lib::menu
