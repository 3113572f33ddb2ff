// Upload to Qiniu: one multipart POST with the key, an upload token the program
// signs itself (HMAC-SHA1 over a put policy valid for an hour) and the file.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "models/image_host.h"
#include "services/image_host/types.h"

namespace quillory_lib::services::image_host::qiniu {

inline constexpr std::string_view kOrigin = "https://upload.qiniup.com";

// The put policy text and the upload token for a bucket and key at \`now\`.
struct Token {
    std::string policy;
    std::string token;
};
types::UploadOutcome<Token> upload_token(const models::image_host::Qiniu& config, std::string_view key,
                                         std::chrono::system_clock::time_point now);

types::UploadOutcome<types::UploadResult> upload(const types::UploadInput& input, const models::image_host::ProviderConfig& config,
                                                 std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
                                                 std::string_view origin = kOrigin);

}  // namespace quillory_lib::services::image_host::qiniu
