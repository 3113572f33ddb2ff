// A WordPress.com site through the public REST API, addressed per site and reached
// with the user's OAuth2 Bearer token; the exchanges are those of self-hosted WordPress.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "models/publish.h"
#include "services/publish/error.h"
#include "services/publish/types.h"

namespace quillory_lib::services::publish::wordpress_com {

using models::publish::WordPressCom;
using types::PublishInput;
using types::PublishResult;
using types::UploadedImage;

// The public API's origin. Tests pass a loopback origin instead.
inline constexpr std::string_view kApiOrigin = "https://public-api.wordpress.com";

// "{origin}/wp/v2/sites/{site}" with the site value as stored.
std::string site_routes(std::string_view origin, const WordPressCom& config);

PublishOutcome<UploadedImage> upload_post_image(const std::vector<uint8_t>& bytes, const std::string& filename,
                                                const std::string& mime, const WordPressCom& config,
                                                std::string_view origin = kApiOrigin);

PublishOutcome<PublishResult> publish(const PublishInput& input, const WordPressCom& config,
                                      std::string_view origin = kApiOrigin);

}  // namespace quillory_lib::services::publish::wordpress_com
