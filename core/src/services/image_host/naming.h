// The object key an uploaded image is stored under: the UTC date, the start of the
// image's BLAKE3 hash and a cleaned copy of its file name, so the same image uploaded
// under the same name on one day lands on the same key.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/image_host/types.h"

namespace quillory_lib::services::image_host::naming {

// "YYYY/MM/DD/" + 8 hex digits + "-" + cleaned stem (cut to fit 200 bytes) + ".ext".
std::string object_key(std::string_view bytes, std::string_view filename, std::chrono::system_clock::time_point now);

types::UploadInput object_key_for_upload(std::vector<uint8_t> bytes, std::string filename, std::string mime,
                                         std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace quillory_lib::services::image_host::naming
