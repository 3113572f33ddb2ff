// Whole files: the one reader of a file's bytes (documents, images, store files), and
// the whole text of a store file (settings.json, project.toml) read and written with
// the store's error texts: every failure is an "IO error: {}".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "models/app_error.h"

namespace quillory_lib::services::store_file {

// True when something is at the path and its metadata can be read.
bool path_exists(const std::filesystem::path& path);

// Opens a file to read its contents: a descriptor, or -errno. A FIFO, a socket or a
// device (links followed) is refused with EINVAL before it is opened, since reading one
// may never begin or never end; a folder opens, so its read fails as the system says.
int open_for_reading(const char* path);

// The whole file's bytes; Io errors carry the system's text.
AppResult<std::string> read_bytes(const std::filesystem::path& path);

// The file's bytes as UTF-8 text. Text that is not UTF-8 fails like a read does,
// with "stream did not contain valid UTF-8".
AppResult<std::string> read_text(const std::filesystem::path& path);

// Creates the missing parent folders, then replaces the file atomically (temporary
// file with the ".quillory-tmp" suffix beside it, flushed, renamed over the target).
AppResult<void> write_text(const std::filesystem::path& path, std::string_view text);

}  // namespace quillory_lib::services::store_file
