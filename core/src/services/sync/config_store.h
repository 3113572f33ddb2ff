// A project's sync settings file, "config.json" in the project's sync folder under the
// data root, and its password, which lives in the credential store: the file holds
// the password as empty text.
#pragma once

#include <filesystem>
#include <string_view>

#include "models/app_error.h"
#include "services/sync/sync.h"

namespace quillory_lib::services::sync {

// "sync" in the data root, then the first 16 hexadecimal digits of the project key
// (the hash of the path text exactly as given). Touches nothing on disk.
std::filesystem::path project_sync_dir(std::string_view project_dir);

// The settings, their defaults when there is no file. The password is the stored one;
// with none stored, the file's own (a file from before the store may hold it in the
// clear). Fails with "IO error: {}", "JSON error: {}", or "Credential store error: {}"
// when the store cannot be reached.
AppResult<SyncConfig> load_sync_config(std::string_view project_dir);

// Writes the settings. A password that is exactly the mask keeps the stored one; any
// other text, the empty text included, replaces it. The password goes into the
// credential store before the file is written; when the store fails, nothing is written.
AppResult<void> save_sync_config(std::string_view project_dir, SyncConfig config);

// "sync-state.json": the empty state when it is missing, unreadable or malformed.
SyncState load_sync_state(std::string_view project_dir);
// Replaces the state file atomically, creating the sync folder.
AppResult<void> save_sync_state(std::string_view project_dir, const SyncState& state);

}  // namespace quillory_lib::services::sync
