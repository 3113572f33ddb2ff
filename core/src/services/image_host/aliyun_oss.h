// Upload to Aliyun OSS: one PUT in virtual-host style over https, signed with
// the OSS header signature (HMAC-SHA1 over verb, type, date and resource).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "models/image_host.h"
#include "services/image_host/types.h"

namespace quillory_lib::services::image_host::aliyun_oss {

struct Signed {
    std::string url;
    std::string date;
    std::string string_to_sign;
    std::string authorization;
    std::string public_url;
};

types::UploadOutcome<Signed> sign(const types::UploadInput& input, const models::image_host::ProviderConfig& config,
                                  std::chrono::system_clock::time_point now);

// \`url_override\`, when set, is where the request goes instead of the signed URL (tests
// reach a loopback server that checks the signature this way).
types::UploadOutcome<types::UploadResult> upload(const types::UploadInput& input, const models::image_host::ProviderConfig& config,
                                                 std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
                                                 std::string_view url_override = {});

}  // namespace quillory_lib::services::image_host::aliyun_oss
