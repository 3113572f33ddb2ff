// Image files for uploads: a local picture's bytes, handed to the page for an upload command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/app_error.h"

namespace quillory_lib::commands::image_host {

// The whole file at the path, as the user's document names it: no project check, since a
// document may link a picture from anywhere on the disk.
AppResult<std::vector<uint8_t>> read_image_bytes(const std::string& path);

}  // namespace quillory_lib::commands::image_host
