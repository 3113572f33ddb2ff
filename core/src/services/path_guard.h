// The path guard and the name check every workspace-file command runs before it
// touches the file system. Both are pure functions of their text.
#pragma once

#include <string>
#include <string_view>

#include "models/app_error.h"

namespace quillory_lib::services::path_guard {

// The path unchanged, or PathNotAllowed: a NUL byte, a ".." component (either
// slash separates), a Windows system folder by name, or an absolute path into
// one of this system's own folders.
AppResult<std::string> ensure_path_allowed(std::string_view path);

// The name unchanged, or InvalidInput: a slash, a backslash, "..", a NUL byte,
// or the empty name.
AppResult<std::string> validate_filename(std::string_view name);

}  // namespace quillory_lib::services::path_guard
