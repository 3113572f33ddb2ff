// Ghost's Admin API: the short-lived admin token signed from the integration's key,
// the admin base every URL starts from, and the three operations (tag names, image
// upload, post).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "models/publish.h"
#include "services/publish/error.h"
#include "services/publish/types.h"

namespace quillory_lib::services::publish::ghost {

using models::publish::Ghost;
using types::PublishInput;
using types::PublishResult;
using types::UploadedImage;

// A JWT (HS256) for the key "id:secret_hex", issued at `iat` (seconds since 1970) and
// valid for 300 seconds.
PublishOutcome<std::string> ghost_admin_token(std::string_view api_key, int64_t iat);
// The same, issued now.
PublishOutcome<std::string> ghost_admin_token(std::string_view api_key);

// `admin_url` without its trailing slashes, followed by "/ghost/api/admin".
std::string ghost_admin_base(std::string_view admin_url);

// The site's tag names, sorted by bytes without repeats.
PublishOutcome<std::vector<std::string>> list_tags(const Ghost& config);

PublishOutcome<UploadedImage> upload_post_image(const std::vector<uint8_t>& bytes, const std::string& filename,
                                                const std::string& mime, const Ghost& config);

PublishOutcome<PublishResult> publish(const PublishInput& input, const Ghost& config);

}  // namespace quillory_lib::services::publish::ghost
