// The language-dependent content of the application menu: the texts of its entries and
// the entries of Open Recent. The front end translates; the menu uses every text as given.
#pragma once

#include <string>
#include <tuple>

#include "models/wire.h"

namespace quillory_lib::menu {

// One text per submenu title and per entry that the front end supplies. build_app_menu uses each
// one verbatim, and the predefined shell items other than About take no text from here. The
// defaulted == compares all 43 strings member by member.
struct MenuLabels {
    std::string file_menu;
    std::string edit_menu;
    std::string view_menu;
    std::string window_menu;
    std::string help_menu;
    std::string about_quillory;
    std::string settings;
    std::string new_file;
    std::string new_window;
    std::string new_project;
    std::string open_directory;
    // Title of the Open Recent submenu, while no_recent is the text of the disabled placeholder
    // shown when the recent list is empty.
    std::string open_recent;
    std::string no_recent;
    std::string switch_project;
    std::string rename_file;
    std::string move_file;
    std::string save_as_template;
    std::string export_project;
    std::string close_tab;
    std::string find_in_project;
    std::string go_to_line;
    std::string bold;
    std::string italic;
    std::string strikethrough;
    std::string insert_link;
    std::string inline_code;
    std::string toggle_heading;
    std::string copy_rich_text;
    std::string copy_plain_text;
    std::string simplified_to_traditional;
    std::string traditional_to_simplified;
    std::string generate_pinyin;
    std::string command_palette;
    std::string toggle_sidebar;
    std::string toggle_outline;
    std::string toggle_zen;
    std::string toggle_draft;
    std::string toggle_snapshot;
    std::string toggle_stats;
    std::string toggle_template;
    std::string toggle_mindmap;
    std::string toggle_split;
    std::string check_for_updates;
    bool operator==(const MenuLabels&) const = default;
};

// One Open Recent item. name is its text, and path is appended to "open-recent:" to form its id,
// so {"Novel", "/home/u/novel"} becomes the id "open-recent:/home/u/novel".
struct RecentEntry {
    std::string name;
    std::string path;
    bool operator==(const RecentEntry&) const = default;
};

// The texts of the start-up menu, before any window has sent its own.
const MenuLabels& english_labels();

}  // namespace quillory_lib::menu

namespace quillory_lib::models::wire {

// Describes MenuLabels to the wire layer: name and module identify the type, and doc is its
// description. There is no rename_all here, so every key is exactly the member name, snake_case
// included.
template <>
struct Record<menu::MenuLabels> {
    using T = menu::MenuLabels;
    static constexpr const char* name = "MenuLabels";
    static constexpr const char* module = "quillory_lib::menu";
    // The leading space and the \n breaks are part of the text and are kept as written.
    static constexpr const char* doc =
        " All human-readable labels used in the native menu. The frontend builds\n"
        " this from its i18n table for the current locale; every field must be\n"
        " present, and the frontend falls back to English when a translation is\n"
        " missing.";
    // One descriptor per member, in declaration order, each declared required. A new member of
    // MenuLabels needs a line here as well as a text in english_labels.
    static auto fields() {
        return std::tuple{
            required("file_menu", &T::file_menu),
            required("edit_menu", &T::edit_menu),
            required("view_menu", &T::view_menu),
            required("window_menu", &T::window_menu),
            required("help_menu", &T::help_menu),
            required("about_quillory", &T::about_quillory),
            required("settings", &T::settings),
            required("new_file", &T::new_file),
            required("new_window", &T::new_window),
            required("new_project", &T::new_project),
            required("open_directory", &T::open_directory),
            required("open_recent", &T::open_recent),
            required("no_recent", &T::no_recent),
            required("switch_project", &T::switch_project),
            required("rename_file", &T::rename_file),
            required("move_file", &T::move_file),
            required("save_as_template", &T::save_as_template),
            required("export_project", &T::export_project),
            required("close_tab", &T::close_tab),
            required("find_in_project", &T::find_in_project),
            required("go_to_line", &T::go_to_line),
            required("bold", &T::bold),
            required("italic", &T::italic),
            required("strikethrough", &T::strikethrough),
            required("insert_link", &T::insert_link),
            required("inline_code", &T::inline_code),
            required("toggle_heading", &T::toggle_heading),
            required("copy_rich_text", &T::copy_rich_text),
            required("copy_plain_text", &T::copy_plain_text),
            required("simplified_to_traditional", &T::simplified_to_traditional),
            required("traditional_to_simplified", &T::traditional_to_simplified),
            required("generate_pinyin", &T::generate_pinyin),
            required("command_palette", &T::command_palette),
            required("toggle_sidebar", &T::toggle_sidebar),
            required("toggle_outline", &T::toggle_outline),
            required("toggle_zen", &T::toggle_zen),
            required("toggle_draft", &T::toggle_draft),
            required("toggle_snapshot", &T::toggle_snapshot),
            required("toggle_stats", &T::toggle_stats),
            required("toggle_template", &T::toggle_template),
            required("toggle_mindmap", &T::toggle_mindmap),
            required("toggle_split", &T::toggle_split),
            required("check_for_updates", &T::check_for_updates),
        };
    }
};

// The same description for an Open Recent entry. Again there is no rename_all, so the keys are
// "name" and "path".
template <>
struct Record<menu::RecentEntry> {
    using T = menu::RecentEntry;
    static constexpr const char* name = "RecentEntry";
    static constexpr const char* module = "quillory_lib::menu";
    static constexpr const char* doc =
        " An entry shown under the Open Recent submenu. Name is the display\n"
        " label; path is the absolute directory path used as the menu item ID\n"
        " suffix.";
    // Both keys are required; the path arrives as a string and goes into the item id unchanged.
    static auto fields() { return std::tuple{required("name", &T::name), required("path", &T::path)}; }
};

}  // namespace quillory_lib::models::wire
