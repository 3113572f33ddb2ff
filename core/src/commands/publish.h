// The publishing commands: the channels in the settings, channel checks, tag names,
// each platform's image upload and post, and Markdown turned into HTML for the platforms
// that take HTML; and their records (an image uploaded into a post, a clipboard image).
// Every command is stateless: the channel's settings come with each call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/app_error.h"
#include "models/publish.h"
#include "models/wire/wire.h"
#include "services/publish/types.h"

namespace quillory_lib::commands::publish {

struct PostImageUploadResult {
    std::string url;
    uint64_t attachment_id = 0;
    bool operator==(const PostImageUploadResult&) const = default;
};

struct ClipboardImage {
    std::vector<uint8_t> bytes;
    std::string mime;
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const ClipboardImage&) const = default;
};

using models::publish::PlatformConfig;
using models::publish::PublishSettings;
using services::publish::types::PublishInput;
using services::publish::types::PublishResult;

AppResult<PublishSettings> get_publish_settings();
AppResult<void> set_publish_settings(const PublishSettings& settings);

AppResult<std::string> verify_publish_channel(const PlatformConfig& config);
AppResult<std::vector<std::string>> list_publish_tags(const PlatformConfig& config);

AppResult<PostImageUploadResult> upload_post_image_ghost(const std::vector<uint8_t>& bytes, const std::string& filename,
                                                         const std::string& mime, const PlatformConfig& config);
AppResult<PostImageUploadResult> upload_post_image_wordpress_self_hosted(const std::vector<uint8_t>& bytes,
                                                                         const std::string& filename, const std::string& mime,
                                                                         const PlatformConfig& config);
AppResult<PostImageUploadResult> upload_post_image_wordpress_com(const std::vector<uint8_t>& bytes, const std::string& filename,
                                                                 const std::string& mime, const PlatformConfig& config);
AppResult<PostImageUploadResult> upload_post_image_medium(const std::vector<uint8_t>& bytes, const std::string& filename,
                                                          const std::string& mime, const PlatformConfig& config);

AppResult<PublishResult> publish_to_ghost(const PublishInput& input, const PlatformConfig& config);
AppResult<PublishResult> publish_to_wordpress_self_hosted(const PublishInput& input, const PlatformConfig& config);
AppResult<PublishResult> publish_to_wordpress_com(const PublishInput& input, const PlatformConfig& config);
AppResult<PublishResult> publish_to_medium(const PublishInput& input, const PlatformConfig& config);

// The HTML fragment Pandoc makes of the text, or "Pandoc conversion failed: {}".
AppResult<std::string> convert_markdown_to_html(const std::string& markdown);

// The image on the clipboard as an 8-bit RGBA PNG; only reads the clipboard.
AppResult<ClipboardImage> read_clipboard_image();

}  // namespace quillory_lib::commands::publish

namespace quillory_lib::models::wire {

template <>
struct Record<commands::publish::PostImageUploadResult> {
    using T = commands::publish::PostImageUploadResult;
    static constexpr const char* name = "PostImageUploadResult";
    static constexpr const char* module = "quillory_lib::commands::publish";
    static auto fields() {
        return std::tuple{required("url", &T::url).with_doc(" the hosted URL of the image"),
                          required("attachment_id", &T::attachment_id)
                              .with_doc(" the media attachment id; non-zero only for the two WordPress platforms, where it\n"
                                        " can be given as `featured_media_id`; 0 for Ghost and Medium")};
    }
};

template <>
struct Record<commands::publish::ClipboardImage> {
    using T = commands::publish::ClipboardImage;
    static constexpr const char* name = "ClipboardImage";
    static constexpr const char* module = "quillory_lib::commands::publish";
    static auto fields() {
        return std::tuple{required("bytes", &T::bytes).with_doc(" the image encoded as PNG"),
                          required("mime", &T::mime).with_doc(" the bytes' media type (\"image/png\")"),
                          required("width", &T::width).with_doc(" width in pixels"),
                          required("height", &T::height).with_doc(" height in pixels")};
    }
};

}  // namespace quillory_lib::models::wire
