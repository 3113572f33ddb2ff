// Builds the application menu from its labels and the recent projects.
#include "menu/menu.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace quillory_lib::menu {
namespace {

// Every item built here starts enabled. The accelerator is only text for the shell to display, and
// passing none leaves the item without a shortcut label.
Entry item(std::string id, const std::string& text, std::optional<std::string> accelerator = std::nullopt) {
    return {TextItem{.id = std::move(id), .text = text, .enabled = true, .accelerator = std::move(accelerator)}};
}

// Carries neither text nor metadata, so the shell supplies both for these kinds.
Entry predefined(Predefined kind) { return {PredefinedItem{.kind = kind}}; }

Entry separator() { return {Separator{}}; }

AboutMetadata about_metadata() {
    return {.name = "Quillory", .version = QUILLORY_VERSION, .copyright = "Copyright \u00a9 the Quillory authors"};
}

// The title is the fixed kAppMenuTitle and is not translated. Only About and Settings take their
// texts from the labels; the remaining entries are shell items.
Submenu app_submenu(const MenuLabels& l) {
    return {.title = std::string(kAppMenuTitle),
            .entries = {
                {PredefinedItem{.kind = Predefined::About, .text = l.about_quillory, .about = about_metadata()}},
                separator(),
                item("open-settings", l.settings, "CmdOrCtrl+,"),
                separator(),
                predefined(Predefined::Services),
                separator(),
                predefined(Predefined::Hide),
                predefined(Predefined::HideOthers),
                predefined(Predefined::ShowAll),
                separator(),
                predefined(Predefined::Quit),
            }};
}

// With an empty list the submenu holds one disabled item whose id, kNoRecentId, also begins with
// kOpenRecentPrefix; being disabled, it is never clicked.
Submenu open_recent_submenu(const MenuLabels& l, const std::vector<RecentEntry>& recent) {
    Submenu sub{.title = l.open_recent};
    if (recent.empty()) {
        sub.entries.push_back({TextItem{.id = std::string(kNoRecentId), .text = l.no_recent, .enabled = false}});
        return sub;
    }
    // Caps the count: 14 recent projects show the first 10, and 3 show all 3. The rest are
    // dropped, not paged.
    const auto shown = std::min(recent.size(), kMaxRecentItems);
    // fmt::format only joins prefix and path, so "/p" becomes "open-recent:/p" with no escaping of
    // any character in the path.
    for (std::size_t i = 0; i < shown; ++i) {
        // The path goes into the id as it came: the front end opens exactly that folder.
        sub.entries.push_back(item(fmt::format("{}{}", kOpenRecentPrefix, recent[i].path), recent[i].name));
    }
    return sub;
}

// Open Recent sits as a nested Submenu entry between Open Directory and Switch Project. The last
// two entries pair the front end's close-tab command with the shell's CloseWindow.
Submenu file_submenu(const MenuLabels& l, const std::vector<RecentEntry>& recent) {
    return {.title = l.file_menu,
            .entries = {
                item("new-file", l.new_file, "CmdOrCtrl+N"),
                item("new-window", l.new_window, "CmdOrCtrl+Shift+N"),
                item("new-project", l.new_project),
                separator(),
                item("open-directory", l.open_directory, "CmdOrCtrl+O"),
                {open_recent_submenu(l, recent)},
                item("switch-project", l.switch_project),
                separator(),
                item("rename-file", l.rename_file, "CmdOrCtrl+Shift+R"),
                item("move-file", l.move_file, "CmdOrCtrl+M"),
                item("save-current-as-template", l.save_as_template),
                separator(),
                item("export-project", l.export_project),
                separator(),
                item("close-tab", l.close_tab, "CmdOrCtrl+W"),
                predefined(Predefined::CloseWindow),
            }};
}

// Undo, clipboard and Select All are shell items. Everything after the first two separators
// carries a front end command id, such as "editor-bold".
Submenu edit_submenu(const MenuLabels& l) {
    return {.title = l.edit_menu,
            .entries = {
                predefined(Predefined::Undo),
                predefined(Predefined::Redo),
                separator(),
                predefined(Predefined::Cut),
                predefined(Predefined::Copy),
                predefined(Predefined::Paste),
                predefined(Predefined::SelectAll),
                separator(),
                item("project-search", l.find_in_project, "CmdOrCtrl+Shift+F"),
                item("go-to-line", l.go_to_line, "CmdOrCtrl+G"),
                separator(),
                item("editor-bold", l.bold, "CmdOrCtrl+B"),
                item("editor-italic", l.italic, "CmdOrCtrl+I"),
                item("editor-strikethrough", l.strikethrough, "CmdOrCtrl+Shift+X"),
                item("editor-link", l.insert_link, "CmdOrCtrl+K"),
                item("editor-code-inline", l.inline_code, "CmdOrCtrl+E"),
                item("editor-heading", l.toggle_heading),
                separator(),
                item("copy-rich-text", l.copy_rich_text),
                item("copy-plain-text", l.copy_plain_text),
                separator(),
                item("chinese-s2t", l.simplified_to_traditional),
                item("chinese-t2s", l.traditional_to_simplified),
                item("chinese-pinyin", l.generate_pinyin),
            }};
}

// Only Command Palette and Toggle Sidebar carry accelerators; the panel toggles have none.
Submenu view_submenu(const MenuLabels& l) {
    return {.title = l.view_menu,
            .entries = {
                item("command-palette", l.command_palette, "CmdOrCtrl+Shift+P"),
                separator(),
                item("toggle-sidebar", l.toggle_sidebar, "CmdOrCtrl+Shift+B"),
                item("toggle-outline", l.toggle_outline),
                item("toggle-zen", l.toggle_zen),
                item("toggle-draft", l.toggle_draft),
                item("toggle-snapshot", l.toggle_snapshot),
                item("toggle-stats", l.toggle_stats),
                item("toggle-template", l.toggle_template),
                item("toggle-mindmap", l.toggle_mindmap),
                separator(),
                item("toggle-split", l.toggle_split),
            }};
}

// Made only of shell items, so its title is the only text it takes from the labels.
Submenu window_submenu(const MenuLabels& l) {
    return {.title = l.window_menu,
            .entries = {
                predefined(Predefined::Minimize),
                predefined(Predefined::Maximize),
                separator(),
                predefined(Predefined::Fullscreen),
            }};
}

// A single front end item; About lives in the application submenu, not here.
Submenu help_submenu(const MenuLabels& l) {
    return {.title = l.help_menu, .entries = {item("check-for-updates", l.check_for_updates)}};
}

}  // namespace

// The switch names every enumerator, so the trailing "" is reached only for a value outside the
// enum, such as a cast integer.
std::string_view predefined_name(Predefined kind) {
    switch (kind) {
        case Predefined::About: return "about";
        case Predefined::Services: return "services";
        case Predefined::Hide: return "hide";
        case Predefined::HideOthers: return "hide-others";
        case Predefined::ShowAll: return "show-all";
        case Predefined::Quit: return "quit";
        case Predefined::CloseWindow: return "close-window";
        case Predefined::Undo: return "undo";
        case Predefined::Redo: return "redo";
        case Predefined::Cut: return "cut";
        case Predefined::Copy: return "copy";
        case Predefined::Paste: return "paste";
        case Predefined::SelectAll: return "select-all";
        case Predefined::Minimize: return "minimize";
        case Predefined::Maximize: return "maximize";
        case Predefined::Fullscreen: return "fullscreen";
    }
    return "";
}

// The order of the pushes fixes the order of Menu::submenus and so of the menu bar. The recent
// list reaches only File.
Menu build_app_menu(const MenuLabels& labels, const std::vector<RecentEntry>& recent) {
    Menu menu;
    menu.submenus.push_back(app_submenu(labels));
    menu.submenus.push_back(file_submenu(labels, recent));
    menu.submenus.push_back(edit_submenu(labels));
    menu.submenus.push_back(view_submenu(labels));
    menu.submenus.push_back(window_submenu(labels));
    menu.submenus.push_back(help_submenu(labels));
    return menu;
}

// With no recent projects, Open Recent shows just the disabled "No Recent Projects" item.
Menu build_default_menu() { return build_app_menu(english_labels(), {}); }

}  // namespace quillory_lib::menu
