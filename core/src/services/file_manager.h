// Shows a file or folder selected in the desktop's file manager: the FileManager1
// interface on the session bus, else the parent folder opened with xdg-open.
#pragma once

#include <string>

#include "models/app_error.h"

namespace quillory_lib::services::file_manager {

// `path` must exist; relative paths are taken from the working folder. Waits for the
// file manager's answer (or for xdg-open to end) and ignores what it says; an Io error
// only when neither could be reached at all.
AppResult<void> show_item(const std::string& path);

// The "file://" URI of an absolute path, percent-encoded.
std::string file_uri(const std::string& absolute_path);

}  // namespace quillory_lib::services::file_manager
