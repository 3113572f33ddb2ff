// Upload to an endpoint the user names: one multipart part "file", an optional bearer
// token, and the URL read from the answer's `url` or `data.url`.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "models/image_host.h"
#include "services/image_host/types.h"

namespace quillory_lib::services::image_host::custom {

types::UploadOutcome<types::UploadResult> upload(const types::UploadInput& input, const models::image_host::ProviderConfig& config);

}  // namespace quillory_lib::services::image_host::custom
