// Draft notes: a free Markdown side-text per project file, kept as one file per note in
// the project's ".quillory/drafts" folder. The editor's crash-recovery copies are notes
// too, keyed by the file path with ".~recovery" appended.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "models/app_error.h"

namespace quillory_lib::commands::draft {

// The note's key: the file's path relative to the project folder with every "/" as
// "__"; for a file outside the project its name; failing both, "unknown".
std::string draft_note_key(std::string_view project_dir, std::string_view file_path);

// Where the note of `file_path` lives: {project_dir}/.quillory/drafts/{key}.draft.md.
// PathNotAllowed ("Path not allowed: {file_path}") for a key that could leave the
// drafts folder.
AppResult<std::string> draft_note_path(std::string_view project_dir, std::string_view file_path);

// The note's text, or nothing when no note exists.
AppResult<std::optional<std::string>> read_draft_note(const std::string& project_dir, const std::string& file_path);
// Creates the drafts folder on demand and replaces the note atomically.
AppResult<void> write_draft_note(const std::string& project_dir, const std::string& file_path, const std::string& content);
// Removes the note; a missing note is no error.
AppResult<void> delete_draft_note(const std::string& project_dir, const std::string& file_path);
// Whether a note exists; an empty note exists.
AppResult<bool> has_draft_note(const std::string& project_dir, const std::string& file_path);

}  // namespace quillory_lib::commands::draft
