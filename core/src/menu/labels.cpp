// The built-in English texts of the start-up menu. The front end's own English table
// words several entries differently; its first refresh replaces these.
#include "menu/labels.h"

namespace quillory_lib::menu {

// Builds the labels once, on the first call, as a function-local static, whose initialisation C++
// guards against concurrent first calls. Every later call returns a reference to that same object,
// which lives until the program ends.
const MenuLabels& english_labels() {
    static const MenuLabels labels{
        .file_menu = "File",
        .edit_menu = "Edit",
        .view_menu = "View",
        .window_menu = "Window",
        .help_menu = "Help",
        .about_quillory = "About Quillory",
        .settings = "Settings\u2026",
        .new_file = "New File",
        .new_window = "New Window",
        .new_project = "New Project\u2026",
        .open_directory = "Open Directory\u2026",
        .open_recent = "Open Recent",
        .no_recent = "No Recent Projects",
        .switch_project = "Switch Project\u2026",
        .rename_file = "Rename\u2026",
        .move_file = "Move File\u2026",
        .save_as_template = "Save as Template",
        .export_project = "Export Project\u2026",
        .close_tab = "Close Tab",
        .find_in_project = "Find in Project\u2026",
        .go_to_line = "Go to Line\u2026",
        .bold = "Bold",
        .italic = "Italic",
        .strikethrough = "Strikethrough",
        .insert_link = "Insert Link",
        .inline_code = "Inline Code",
        .toggle_heading = "Toggle Heading",
        .copy_rich_text = "Copy as Rich Text",
        .copy_plain_text = "Copy as Plain Text",
        .simplified_to_traditional = "Simplified \u2192 Traditional",
        .traditional_to_simplified = "Traditional \u2192 Simplified",
        .generate_pinyin = "Generate Pinyin",
        .command_palette = "Command Palette",
        .toggle_sidebar = "Toggle Sidebar",
        .toggle_outline = "Toggle Outline",
        .toggle_zen = "Toggle Zen Mode",
        .toggle_draft = "Toggle Draft Panel",
        .toggle_snapshot = "Toggle Snapshot Panel",
        .toggle_stats = "Toggle Stats Panel",
        .toggle_template = "Toggle Template Panel",
        .toggle_mindmap = "Toggle Mindmap",
        .toggle_split = "Toggle Split View",
        .check_for_updates = "Check for Updates\u2026",
    };
    // Callers keep a reference rather than a copy, which stays valid because the object is static.
    return labels;
}

}  // namespace quillory_lib::menu
