// The open-file registry: which files the windows show in tabs (with the digest of their
// content as last seen) and which paths the program is about to write itself, so the
// watcher reports only real outside changes.
#pragma once

#include <string>

#include "models/app_error.h"
#include "services/blake3.h"
#include "services/file_watcher/file_watcher.h"

namespace quillory_lib::services::file_watcher {

// BLAKE3 of the file's whole content; "IO error: ..." when it cannot be read.
AppResult<blake3::Digest> hash_file_contents(const std::string& path);

AppResult<void> register_open_file(FileWatcherState& state, const std::string& path);
AppResult<void> unregister_open_file(FileWatcherState& state, const std::string& path);
AppResult<void> register_write_ignore(FileWatcherState& state, const std::string& path);

}  // namespace quillory_lib::services::file_watcher
