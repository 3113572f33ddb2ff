// A self-hosted WordPress site's REST API (routes under "/wp-json/wp/v2"), reached with
// Basic authorisation from the user name and an application password. The media,
// tag and post exchanges are the same on WordPress.com, which uses them with its own
// routes and a Bearer token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "models/publish.h"
#include "services/publish/error.h"
#include "services/publish/types.h"

namespace quillory_lib::services::publish::wordpress {

using models::publish::WordPressSelfHosted;
using types::PublishInput;
using types::PublishResult;
using types::UploadedImage;

// "Basic " and the base64 of "user:password", the password without its spaces (U+0020).
std::string wordpress_basic_auth(std::string_view username, std::string_view app_password);

// `site_url` without its trailing slashes.
std::string site_base(std::string_view site_url);

PublishOutcome<UploadedImage> upload_post_image(const std::vector<uint8_t>& bytes, const std::string& filename,
                                                const std::string& mime, const WordPressSelfHosted& config);

PublishOutcome<PublishResult> publish(const PublishInput& input, const WordPressSelfHosted& config);

// The exchanges both WordPress platforms share; `authorization` is the header value.
// The image goes as the raw body with its type and file name in headers.
PublishOutcome<UploadedImage> upload_media(const std::string& media_url, const std::string& authorization,
                                           const std::vector<uint8_t>& bytes, const std::string& filename,
                                           const std::string& mime);
// Each name's tag id, found by a search or else created, in the names' order.
PublishOutcome<std::vector<uint64_t>> resolve_tags(const std::string& tags_url, const std::string& authorization,
                                                   const std::vector<std::string>& names);
PublishOutcome<PublishResult> create_post(const std::string& posts_url, const std::string& authorization,
                                          const PublishInput& input, const std::vector<uint64_t>& tag_ids);

}  // namespace quillory_lib::services::publish::wordpress
