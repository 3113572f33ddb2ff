// The registration table: every command in registration order, with its kind, its
// wire arguments, its body and its doc comment. The bindings and the dispatcher both
// follow this order. See framework/command.h for how a command is written and registered.
#include "lib/commands_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/ai_bridge.h"
#include "commands/ai_files.h"
#include "commands/ai_keys.h"
#include "commands/bench.h"
#include "commands/claude_bridge.h"
#include "commands/draft.h"
#include "commands/export.h"
#include "commands/image_host.h"
#include "commands/file/file.h"
#include "commands/file/search.h"
#include "commands/image_host.h"
#include "commands/menu.h"
#include "commands/cli_shim.h"
#include "commands/plugin/plugin.h"
#include "commands/portable.h"
#include "commands/project.h"
#include "commands/publish.h"
#include "commands/recent/recent.h"
#include "commands/settings.h"
#include "commands/snapshot.h"
#include "commands/stats.h"
#include "commands/sync.h"
#include "commands/template/template.h"
#include "commands/template_files/template_files.h"
#include "framework/dispatcher.h"
#include "lib/pending.h"
#include "lib/pending_opens.h"
#include "services/file_routing/commands.h"
#include "services/file_routing/file_routing.h"
#include "services/file_watcher/file_watcher.h"
#include "services/file_watcher/open_files.h"
#include "services/plugin_host/sandbox.h"
#include "services/rope_document.h"

namespace quillory_lib {

namespace {

using namespace dispatch;
using enum Kind;
using models::wire::Undescribed;

using S = std::string;
using OS = std::optional<std::string>;
template <class T> using V = std::vector<T>;
template <class T> using Opt = std::optional<T>;
template <class T> using R = AppResult<T>;
using RV = AppResult<void>;
using Bytes = std::vector<uint8_t>;

using EncodingState = commands::file::EncodingState;
using WatcherState = services::file_watcher::FileWatcherState;
using AiState = commands::ai_bridge::AiBridgeState;
using ClaudeState = commands::claude_bridge::ClaudeBridgeState;

// Records the commands name before their own descriptions exist; each alias gives way
// to the real record type when that record is described.
using models::template_::TemplateInfo;
using commands::cli_shim::CliShimStatus;


// Pushes every entry in the order the bindings and the dispatcher follow, so moving a line here
// also moves that command within the generated TypeScript `commands` object. Each entry gives the
// wire name, the kind, the argument names and the function pointer, and a doc string may follow.
std::vector<CommandEntry> build_table() {
    std::vector<CommandEntry> t;
    // 124 is exactly the number of entries pushed below, so filling the vector never reallocates;
    // one more command still works but costs a single reallocation.
    t.reserve(124);
    // Workspace files.
    t.push_back(command("read_file", Async, {"path"}, &commands::file::read_file));
    // Argument names are the snake_case wire names; generate_typescript turns each into camelCase
    // with snake_to_camel and uses it both as the binding's parameter and as the key in the object
    // passed to invoke, so `show_hidden` in list_directory becomes `showHidden` on both sides.
    t.push_back(command("write_file", Async, {"path", "content"}, &commands::file::write_file));
    t.push_back(command("get_file_encoding", Async, {"path"}, &commands::file::get_file_encoding,
                        " Answers the encoding that `read_file` detected for the file; \"UTF-8\" when the file\n"
                        " is UTF-8 or was never read."));
    t.push_back(command("list_directory", Async, {"path", "show_hidden"}, &commands::file::list_directory));
    t.push_back(command("create_file", Async, {"parent_dir", "filename"}, &commands::file::create_file));
    // With an empty argument list the generated binding calls invoke with the command name alone
    // and passes no argument object.
    t.push_back(command("create_scratch_file", Async, {}, &commands::file::create_scratch_file,
                        " Creates an empty scratch file for single-file mode in the per-user cache folder,\n"
                        " named `quillory_scratch_<unix_millis>.md`, and returns its absolute path."));
    t.push_back(command("create_directory", Async, {"parent_dir", "name"}, &commands::file::create_directory));
    // The third name is the flag the doc describes, so TypeScript callers pass it as
    // `allowCollisionBump`, third in the parameter list.
    t.push_back(command(
        "rename_item", Async, {"old_path", "new_name", "allow_collision_bump"}, &commands::file::rename_item,
        " Renames a file or folder in place and returns the new path. When the name is taken,\n"
        " `allow_collision_bump` numbers the stem (\"a 2.md\"); otherwise the rename fails."));
    t.push_back(command("broadcast_file_renamed", Async, {"old_path", "new_path"}, &commands::file::broadcast_file_renamed,
                        " Tells every window that a file was renamed, so open tabs follow it."));
    t.push_back(command("move_item", Async, {"source_path", "target_dir"}, &commands::file::move_item,
                        " Moves a file or folder into `target_dir`; a taken name is numbered.\n"
                        " Moving a folder into its own descendant is refused."));
    t.push_back(command("delete_item", Async, {"path"}, &commands::file::delete_item));
    // Export.
    t.push_back(command("check_pandoc", Async, {}, &commands::export_::check_pandoc));
    t.push_back(command("set_pandoc_path", Async, {"path"}, &commands::export_::set_pandoc_path,
                        " Stores the user's Pandoc path; null or an empty string returns to automatic detection."));
    t.push_back(command("export_project", Async, {"input_files", "output_path", "format", "extra_args"},
                        &commands::export_::export_project));
    // Projects and settings.
    t.push_back(command("detect_project", Async, {"dir_path"}, &commands::project::detect_project));
    t.push_back(command("read_project_config", Async, {"dir_path"}, &commands::project::read_project_config));
    t.push_back(command(
        "get_effective_settings", Async, {"dir_path"}, &commands::settings::get_effective_settings,
        " Global settings merged with the project overlay of `dir_path`; without a folder\n"
        " (scratch mode) the global settings alone."));
    t.push_back(command(
        "get_global_settings", Async, {}, &commands::settings::get_global_settings,
        " The raw global settings without any project overlay, from which the front end\n"
        " computes a project's plugin overrides."));
    // Each name after the command is one settings section; the doc's rule that a null section
    // keeps the stored one means callers pass null rather than leave a section out, since every
    // listed argument becomes a required parameter of the binding.
    t.push_back(command(
        "write_global_settings", Async, {"view", "new_file", "plugins"}, &commands::settings::write_global_settings,
        " Patches the global settings: each given section replaces the stored one, a null\n"
        " section keeps it."));
    // Takes the same three sections as write_global_settings with the folder placed first, so the
    // two bindings differ only by that leading parameter.
    t.push_back(command(
        "write_project_settings", Async, {"dir_path", "view", "new_file", "plugins"}, &commands::settings::write_project_settings,
        " Patches the project's `.quillory/project.toml` section by section; the file must exist."));
    // File watcher.
    t.push_back(command("start_file_watcher", Async, {"dir_path"}, &services::file_watcher::start_file_watcher));
    t.push_back(command("stop_file_watcher", Async, {}, &services::file_watcher::stop_file_watcher));
    t.push_back(command("register_open_file", Async, {"path"}, &services::file_watcher::register_open_file));
    t.push_back(command("unregister_open_file", Async, {"path"}, &services::file_watcher::unregister_open_file));
    t.push_back(command("register_write_ignore", Async, {"path"}, &services::file_watcher::register_write_ignore));
    // Recent projects.
    t.push_back(command("get_recent_projects", Async, {}, &commands::recent::get_recent_projects));
    t.push_back(command("add_recent_project", Async, {"path", "name"}, &commands::recent::add_recent_project));
    t.push_back(command("remove_recent_project", Async, {"path"}, &commands::recent::remove_recent_project));
    t.push_back(command(
        "set_project_pinned", Async, {"path", "pinned"}, &commands::recent::set_project_pinned,
        " Pin or unpin a single project. Pinned projects always sort above unpinned."));
    t.push_back(command("reorder_recent_projects", Async, {"ordered_paths"}, &commands::recent::reorder_recent_projects,
                                    " Gives each listed project its index as its sort order; the others keep theirs."));
    // Plugins.
    t.push_back(command("list_plugins", Async, {}, &commands::plugin::list_plugins,
                        " Scan ~/.quillory/plugins/ and return info for each plugin found."));
    t.push_back(command("load_plugin", Async, {"plugin_id"}, &commands::plugin::load_plugin,
                        " Load and activate a plugin by its ID."));
    t.push_back(command("unload_plugin", Async, {"plugin_id"}, &commands::plugin::unload_plugin,
                        " Unload (deactivate) a plugin."));
    t.push_back(command("reload_plugin", Async, {"plugin_id"}, &commands::plugin::reload_plugin,
                        " Unload then re-load a plugin from disk. Used to pick up edits to\n"
                        " `manifest.toml` / `index.js` without restarting the app."));
    t.push_back(command("get_plugin_commands", Async, {}, &commands::plugin::get_plugin_commands,
                        " Get all commands registered by active plugins."));
    t.push_back(command("invoke_plugin_command", Async, {"plugin_id", "command_id"},
                        &commands::plugin::invoke_plugin_command,
                        " Execute a registered plugin command. Returns any text replacements the plugin wants to make."));
    t.push_back(command("set_plugin_document_state", Async, {"content", "selection_from", "selection_to", "word_count"},
                        &commands::plugin::set_plugin_document_state,
                        " Update the document state that plugins can read."));
    t.push_back(command("set_plugin_enabled", Async, {"plugin_id", "enabled"}, &commands::plugin::set_plugin_enabled,
                        " Enable or disable a plugin (persists to settings file).\n"
                        " When enabling, also loads the plugin. When disabling, unloads it."));
    t.push_back(command("scaffold_plugin", Async, {"id", "display_name"}, &commands::plugin::scaffold_plugin,
                        " Create a minimal plugin at ~/.quillory/plugins/<id>/ with manifest.toml + index.js.\n"
                        " ID must match `[a-z0-9][a-z0-9-]*`. display_name defaults to id."));
    t.push_back(command("get_plugins_dir", Async, {}, &commands::plugin::get_plugins_dir,
                        " Return the absolute path of ~/.quillory/plugins/, creating it if missing."));
    // Portable mode and large documents.
    t.push_back(command("is_portable_mode", Async, {}, &commands::portable::is_portable_mode));
    // rope_open, rope_get_lines, rope_apply_edit, rope_close and rope_line_to_char are Sync while
    // rope_save is Async; the generated bindings do not depend on the kind, since every binding is
    // written as an async function either way.
    t.push_back(command("rope_open", Sync, {"path"}, &services::rope_document::rope_open,
                        " Open a large file into a Rope. Returns metadata."));
    // usize(...) wraps single argument names inside the same list as plain names; here the two
    // line bounds are wrapped and file_id is not.
    t.push_back(command("rope_get_lines", Sync, {"file_id", usize("start_line"), usize("end_line")},
                        &services::rope_document::rope_get_lines,
                        " Get text for a range of lines. Lines are 0-indexed.\n"
                        " Returns the text and actual line range (clamped to document bounds)."));
    // usize_result() is called on the entry command() returns, before it is pushed; only this
    // entry and rope_line_to_char use it.
    t.push_back(command("rope_apply_edit", Sync, {"file_id", usize("from_char"), usize("to_char"), "insert"},
                        &services::rope_document::rope_apply_edit,
                        " Apply an edit to the Rope at character offsets.\n"
                        " `from` and `to` are character (not byte) offsets relative to the full document.\n"
                        " `insert` is the replacement text (empty string = deletion).")
                    .usize_result());
    t.push_back(command("rope_save", Async, {"file_id"}, &services::rope_document::rope_save,
                        " Save the Rope to disk atomically."));
    t.push_back(command("rope_close", Sync, {"file_id"}, &services::rope_document::rope_close,
                        " Close a Rope document and release memory."));
    t.push_back(command("rope_line_to_char", Sync, {"file_id", usize("line")}, &services::rope_document::rope_line_to_char,
                        " Get the character offset for a given line number (0-indexed).")
                    .usize_result());
    // Drafts, search, snapshots, statistics.
    t.push_back(command("read_draft_note", Async, {"project_dir", "file_path"}, &commands::draft::read_draft_note));
    t.push_back(command("write_draft_note", Async, {"project_dir", "file_path", "content"},
                        &commands::draft::write_draft_note));
    t.push_back(command("delete_draft_note", Async, {"project_dir", "file_path"}, &commands::draft::delete_draft_note));
    t.push_back(command("has_draft_note", Async, {"project_dir", "file_path"}, &commands::draft::has_draft_note));
    // search_in_project comes from commands::file although it sits in this section; the section
    // comments group commands by feature, not by namespace.
    t.push_back(command("search_in_project", Async, {"dir_path", "query"}, &commands::file::search_in_project));
    t.push_back(command("create_snapshot", Async, {"project_dir", "name"}, &commands::snapshot::create_snapshot));
    t.push_back(command("list_snapshots", Async, {"project_dir"}, &commands::snapshot::list_snapshots));
    t.push_back(command("restore_snapshot", Async, {"project_dir", "snapshot_id"}, &commands::snapshot::restore_snapshot));
    t.push_back(command("delete_snapshot", Async, {"project_dir", "snapshot_id"}, &commands::snapshot::delete_snapshot));
    t.push_back(command("record_writing_stats", Async, {"project_dir", "word_delta", "minutes"},
                        &commands::stats::record_writing_stats));
    t.push_back(command("get_writing_stats", Async, {"project_dir"}, &commands::stats::get_writing_stats));
    // Templates.
    t.push_back(command("list_templates", Async, {}, &commands::template_::list_templates));
    t.push_back(command("create_project_from_template", Async, {"template_id", "project_name", "parent_dir", "locale"},
                        &commands::template_::create_project_from_template));
    t.push_back(command("save_project_as_template", Async, {"project_dir", "template_name"},
                        &commands::template_::save_project_as_template));
    t.push_back(command("delete_template", Async, {"template_id"}, &commands::template_::delete_template));
    t.push_back(command("import_template_zip", Async, {"zip_path"}, &commands::template_::import_template_zip));
    t.push_back(command("list_template_files", Async, {"project_dir"}, &commands::template_files::list_template_files));
    // This command takes source first and project_dir last, unlike the other template-file
    // commands that lead with project_dir; the binding's parameters follow this list, so
    // TypeScript callers pass arguments in this order.
    t.push_back(command("read_template_file", Async, {"source", "id", "project_dir"},
                        &commands::template_files::read_template_file));
    t.push_back(command("write_template_file", Async, {"project_dir", "id", "front_matter", "body"},
                        &commands::template_files::write_template_file));
    t.push_back(command("rename_template_file", Async, {"project_dir", "old_id", "new_id"},
                        &commands::template_files::rename_template_file));
    t.push_back(command("delete_template_file", Async, {"project_dir", "id"}, &commands::template_files::delete_template_file));
    t.push_back(command("duplicate_bundled_template", Async, {"project_dir", "bundled_id", "new_id"},
                        &commands::template_files::duplicate_bundled_template));
    t.push_back(command(
        "create_file_with_body", Async, {"dir", "filename", "body"}, &commands::template_files::create_file_with_body,
        " Creates `filename` in `dir` with `body`; when the name is taken it will auto-bump\n"
        " `stem 2.ext`, `stem 3.ext`, …\n"
        " Returns the resolved absolute path."));
    // Pending opens, routing, shim.
    t.push_back(command("get_pending_open_files", Sync, {}, &get_pending_open_files));
    t.push_back(command("get_pending_open_projects", Sync, {}, &get_pending_open_projects));
    // The only entry built with deferred_command instead of command; the windows' bids it waits
    // for arrive through submit_file_open_bid, the next entry.
    t.push_back(deferred_command("route_single_file_open_cmd", Async, {"source_label", "path", "line", "col", "force_new"},
                                 &services::file_routing::route_single_file_open_cmd,
                                 " Asks every window to bid for opening `path`, waits at most 250 ms, delivers the file\n"
                                 " to the winner and returns its label."));
    t.push_back(command("submit_file_open_bid", Async, {"bid_id", "window_label", "can_claim", "has_project"},
                        &services::file_routing::submit_file_open_bid,
                        " A window's answer to a \"file-open-bid-request\" event."));
    t.push_back(command("cli_shim_status", Async, {}, &commands::cli_shim::cli_shim_status));
    t.push_back(command("install_cli_shim", Async, {}, &commands::cli_shim::install_cli_shim));
    // Images.
    t.push_back(command("read_image_data_uri", Async, {"path"}, &commands::file::read_image_data_uri,
                        " Reads an image file and returns it as a data URI (e.g. `data:image/png;base64,...`)."));
    t.push_back(command("read_image_bytes", Async, {"path"}, &commands::image_host::read_image_bytes,
                        " Reads a file as raw bytes for upload by one of the `upload_image_*` commands."));
    // Every upload_image_* entry and every upload_post_image_* entry lists the same four names in
    // the same order, so each of their bindings takes (bytes, filename, mime, config).
    t.push_back(command("upload_image_qiniu", Async, {"bytes", "filename", "mime", "config"}, &commands::image_host::upload_image_qiniu));
    t.push_back(command("upload_image_aliyun_oss", Async, {"bytes", "filename", "mime", "config"},
                        &commands::image_host::upload_image_aliyun_oss));
    t.push_back(command("upload_image_s3", Async, {"bytes", "filename", "mime", "config"}, &commands::image_host::upload_image_s3));
    t.push_back(command("upload_image_imgur", Async, {"bytes", "filename", "mime", "config"}, &commands::image_host::upload_image_imgur));
    t.push_back(command("upload_image_smms", Async, {"bytes", "filename", "mime", "config"}, &commands::image_host::upload_image_smms));
    t.push_back(command("upload_image_custom", Async, {"bytes", "filename", "mime", "config"}, &commands::image_host::upload_image_custom));
    t.push_back(command("get_image_host_settings", Async, {}, &commands::image_host::get_image_host_settings,
                        " The global `image_hosts` settings block."));
    t.push_back(command("set_image_host_settings", Async, {"settings"}, &commands::image_host::set_image_host_settings,
                        " Replace the global `image_hosts` settings block atomically."));
    // Publishing.
    t.push_back(command("publish_to_ghost", Async, {"input", "config"}, &commands::publish::publish_to_ghost));
    t.push_back(command("publish_to_wordpress_self_hosted", Async, {"input", "config"}, &commands::publish::publish_to_wordpress_self_hosted));
    t.push_back(command("publish_to_wordpress_com", Async, {"input", "config"}, &commands::publish::publish_to_wordpress_com));
    t.push_back(command("publish_to_medium", Async, {"input", "config"}, &commands::publish::publish_to_medium));
    t.push_back(command("upload_post_image_ghost", Async, {"bytes", "filename", "mime", "config"}, &commands::publish::upload_post_image_ghost));
    t.push_back(command("upload_post_image_wordpress_self_hosted", Async, {"bytes", "filename", "mime", "config"}, &commands::publish::upload_post_image_wordpress_self_hosted));
    t.push_back(command("upload_post_image_wordpress_com", Async, {"bytes", "filename", "mime", "config"}, &commands::publish::upload_post_image_wordpress_com));
    t.push_back(command("upload_post_image_medium", Async, {"bytes", "filename", "mime", "config"}, &commands::publish::upload_post_image_medium));
    t.push_back(command("convert_markdown_to_html", Async, {"markdown"}, &commands::publish::convert_markdown_to_html,
                        " Runs Pandoc to turn Markdown into HTML for the platforms that take HTML."));
    t.push_back(command("verify_publish_channel", Async, {"config"}, &commands::publish::verify_publish_channel,
                        " Read-only credentials check per platform."));
    t.push_back(command("list_publish_tags", Async, {"config"}, &commands::publish::list_publish_tags,
                        " The channel's existing tag names, for tag completion; empty except for Ghost."));
    t.push_back(command("read_clipboard_image", Async, {}, &commands::publish::read_clipboard_image,
                        " The clipboard's image as an 8-bit RGBA PNG; only reads the clipboard."));
    // The get/set pair mirrors get_image_host_settings and set_image_host_settings above: the
    // getter takes nothing and the setter takes one `settings` argument.
    t.push_back(command("get_publish_settings", Async, {}, &commands::publish::get_publish_settings));
    t.push_back(command("set_publish_settings", Async, {"settings"}, &commands::publish::set_publish_settings));
    // File utilities and the start-up log.
    t.push_back(command("write_binary_file", Async, {"path", "base64_data"}, &commands::file::write_binary_file,
                        " Write raw bytes (passed as base64) to a file."));
    t.push_back(command("reveal_in_file_manager", Async, {"path"}, &commands::file::reveal_in_file_manager,
                        " Opens the system file manager with the item selected."));
    t.push_back(command("duplicate_file", Async, {"path"}, &commands::file::duplicate_file,
                        " Copies a file beside itself under a free copy name and returns the new path."));
    // Sync, like the other entries whose body is a short local step; the front end sends its own
    // elapsed time rather than the core measuring it.
    t.push_back(command("log_startup_phase", Sync, {"name", "since_start_ms"}, &commands::bench::log_startup_phase,
                        " Logs a front-end start-up phase.\n"
                        " `since_start_ms` is the frontend-observed time relative to the first mark."));
    // AI assistants.
    t.push_back(command("ai_fetch_stream_start", Async, {"req"}, &commands::ai_bridge::ai_fetch_stream_start));
    t.push_back(command("ai_fetch_stream_cancel", Sync, {"stream_id"}, &commands::ai_bridge::ai_fetch_stream_cancel));
    // The session commands share project_dir and kind as their first two arguments; read, write
    // and delete add id, and write adds body_json last. All of the ai_files entries are Sync.
    t.push_back(command("list_ai_sessions", Sync, {"project_dir", "kind"}, &commands::ai_files::list_ai_sessions));
    t.push_back(command("read_ai_session", Sync, {"project_dir", "kind", "id"}, &commands::ai_files::read_ai_session));
    t.push_back(command("write_ai_session", Sync, {"project_dir", "kind", "id", "body_json"},
                        &commands::ai_files::write_ai_session));
    t.push_back(command("delete_ai_session", Sync, {"project_dir", "kind", "id"}, &commands::ai_files::delete_ai_session));
    t.push_back(command("list_ai_prompt_assets", Sync, {"project_dir"}, &commands::ai_files::list_ai_prompt_assets));
    t.push_back(command("write_ai_memory", Sync, {"project_dir", "body"}, &commands::ai_files::write_ai_memory));
    // Beyond the original command set: the chat profiles' keys live in the credential store.
    t.push_back(command("get_ai_profile_keys", Async, {"profile_ids"}, &commands::ai_keys::get_ai_profile_keys));
    t.push_back(command("set_ai_profile_key", Async, {"profile_id", "api_key"}, &commands::ai_keys::set_ai_profile_key));
    // claude_cli_detect is the only Sync entry among the Claude commands; spawn, send and kill are
    // Async and the last two name the session by session_id.
    t.push_back(command("claude_cli_detect", Sync, {}, &commands::claude_bridge::claude_cli_detect));
    t.push_back(command("claude_cli_spawn", Async, {"req"}, &commands::claude_bridge::claude_cli_spawn));
    t.push_back(command("claude_cli_send", Async, {"session_id", "line"}, &commands::claude_bridge::claude_cli_send));
    t.push_back(command("claude_cli_kill", Async, {"session_id"}, &commands::claude_bridge::claude_cli_kill));
    // Menu, window, sync.
    t.push_back(command("refresh_menu", Async, {"labels", "recent"}, &commands::menu::refresh_menu));
    // Sync and taking one flag; on platforms other than macOS the doc describes it as a no-op, so
    // the binding can be called everywhere.
    t.push_back(command("set_window_appearance", Sync, {"dark"}, &commands::menu::set_window_appearance,
                        " Matches a system-drawn title bar to the theme. No-op on non-macOS."));
    t.push_back(command("get_sync_config", Async, {"project_dir"}, &commands::sync::get_sync_config));
    t.push_back(command("save_sync_config", Async, {"project_dir", "config"}, &commands::sync::save_sync_config));
    t.push_back(command("sync_now", Async, {"project_dir"}, &commands::sync::sync_now));
    // Unlike the other sync commands, which take project_dir first, this one lists it last after
    // the connection details.
    t.push_back(command("test_sync_connection", Async, {"webdav_url", "username", "password", "project_dir"},
                        &commands::sync::test_sync_connection));
    // t is a local returned by name, so it is moved or built in place into the static in
    // command_table.
    return t;
}

}  // namespace

// Built on the first call and kept for the life of the process; the static's initialization runs
// once even if several threads arrive first, and each caller shares the same vector by reference.
const std::vector<dispatch::CommandEntry>& command_table() {
    static const std::vector<dispatch::CommandEntry> table = build_table();
    return table;
}

// Uses the overload that takes a table, passing the shared one; forward_invoke relies on its bool
// to tell a handled command from an unknown name.
bool dispatch_command(InvokeRequest& request) { return dispatch_command(command_table(), request); }

void forward_invoke(InvokeRequest request) {
    // When a command matches, the reply is left to the dispatch path. Otherwise the request is
    // answered only if it has a respond callback, with false and a compact JSON string: cmd "foo"
    // gives "Command foo not found", worded like the refusal in capability::check.
    if (dispatch_command(request)) return;
    // The shell's own answer for a name no command has, with the name as it came.
    if (request.respond)
        request.respond(false, models::wire::to_compact(models::wire::Json(fmt::format("Command {} not found", request.cmd))));
}

}  // namespace quillory_lib
