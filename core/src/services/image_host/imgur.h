// Upload to Imgur as an application: one multipart part "image" with
// "Client-ID {}" authorisation, and the link read from `data.link`.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "models/image_host.h"
#include "services/image_host/types.h"

namespace quillory_lib::services::image_host::imgur {

inline constexpr std::string_view kOrigin = "https://api.imgur.com";
inline constexpr uint64_t kMaxBytes = 10485760;

// \`origin\` is the scheme and host the request goes to (tests point it at a loopback server).
types::UploadOutcome<types::UploadResult> upload(const types::UploadInput& input, const models::image_host::ProviderConfig& config,
                                                 std::string_view origin = kOrigin);

}  // namespace quillory_lib::services::image_host::imgur
