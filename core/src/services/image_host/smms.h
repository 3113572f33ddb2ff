// Upload to SM.MS: one multipart part "smfile", the raw API token as Authorization
// when there is one, and the service's success flag or repeated-image answer read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "models/image_host.h"
#include "services/image_host/types.h"

namespace quillory_lib::services::image_host::smms {

inline constexpr std::string_view kOrigin = "https://sm.ms";
inline constexpr uint64_t kMaxBytes = 5242880;

// \`origin\` is the scheme and host the request goes to (tests point it at a loopback server).
types::UploadOutcome<types::UploadResult> upload(const types::UploadInput& input, const models::image_host::ProviderConfig& config,
                                                 std::string_view origin = kOrigin);

}  // namespace quillory_lib::services::image_host::smms
