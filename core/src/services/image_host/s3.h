// Upload to S3-compatible storage: one PUT in path style, signed with AWS Signature
// Version 4 over the content type, host, payload hash and date.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "models/image_host.h"
#include "services/image_host/types.h"

namespace quillory_lib::services::image_host::s3 {

struct Signed {
    std::string url;            // the request URL as parsed
    std::string host;           // the signed Host value
    std::string amz_date;
    std::string payload_hash;
    std::string canonical_request;
    std::string string_to_sign;
    std::string authorization;
    std::string object_key;
    std::string public_url;
};

// Every check and the whole signature, without network use.
types::UploadOutcome<Signed> sign(const types::UploadInput& input, const models::image_host::ProviderConfig& config,
                                  std::chrono::system_clock::time_point now);

types::UploadOutcome<types::UploadResult> upload(const types::UploadInput& input, const models::image_host::ProviderConfig& config,
                                                 std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace quillory_lib::services::image_host::s3
