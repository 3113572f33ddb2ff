// The Medium API: image upload, the user look-up and posts (Markdown or HTML), with
// the integration token as a Bearer token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "models/publish.h"
#include "services/publish/error.h"
#include "services/publish/types.h"

namespace quillory_lib::services::publish::medium {

using models::publish::Medium;
using types::PublishInput;
using types::PublishResult;
using types::UploadedImage;

// The API's origin. Tests pass a loopback origin instead.
inline constexpr std::string_view kApiOrigin = "https://api.medium.com";
inline constexpr uint64_t kMaxImageBytes = 26214400;

// The id of the token's user, from "/v1/me".
PublishOutcome<std::string> medium_user_id(const std::string& token, std::string_view origin = kApiOrigin);

PublishOutcome<UploadedImage> upload_post_image(const std::vector<uint8_t>& bytes, const std::string& filename,
                                                const std::string& mime, const Medium& config,
                                                std::string_view origin = kApiOrigin);

PublishOutcome<PublishResult> publish(const PublishInput& input, const Medium& config, std::string_view origin = kApiOrigin);

}  // namespace quillory_lib::services::publish::medium
