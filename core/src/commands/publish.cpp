/*
 * Front-end commands for publishing: the publish section of the global settings, channel checks,
 * tag listing, image uploads and posts to four platforms, Markdown-to-HTML conversion and reading
 * an image from the clipboard. Each platform command first checks that the PlatformConfig variant
 * holds that platform's type, then calls the matching service. A PublishError from a service
 * becomes an AppError through into_app_error. Uploads and publishes report a config for the wrong
 * platform differently, as upload_as and publish_as show.
 */
#include "commands/publish.h"

#include "services/clipboard_image/clipboard_image.h"
#include "services/publish/error.h"
#include "services/publish/ghost.h"
#include "services/publish/medium.h"
#include "services/publish/pandoc_html.h"
#include "services/publish/verify.h"
#include "services/publish/wordpress.h"
#include "services/publish/wordpress_com.h"
#include "services/settings_store.h"

namespace quillory_lib::commands::publish {

namespace {

namespace svc = services::publish;
using services::publish::PublishError;
using services::publish::PublishOutcome;

template <class T>
AppResult<T> lift(PublishOutcome<T> outcome) {
    if (!outcome) return std::unexpected(svc::into_app_error(outcome.error()));
    return std::move(*outcome);
}

AppResult<PostImageUploadResult> lift_upload(PublishOutcome<svc::types::UploadedImage> outcome) {
    if (!outcome) return std::unexpected(svc::into_app_error(outcome.error()));
    // Only the URL and attachment id of the uploaded image reach the front end.
    return PostImageUploadResult{outcome->url, outcome->attachment_id};
}

// Uploads answer a plain message for another platform's settings; publishes answer
// it as a bad configuration.
template <class P, class F>
AppResult<PostImageUploadResult> upload_as(const PlatformConfig& config, const char* guard, F upload) {
    // get_if gives null when the variant holds another platform's config. The guard text, for
    // example "not a Ghost config", then becomes the whole error message.
    const auto* platform = std::get_if<P>(&config);
    if (!platform) return std::unexpected(AppError::other(guard));
    return lift_upload(upload(*platform));
}

template <class P, class F>
AppResult<PublishResult> publish_as(const PlatformConfig& config, const char* guard, F post) {
    const auto* platform = std::get_if<P>(&config);
    // The guard text is wrapped as a bad_config PublishError, so the kind of AppError comes from
    // into_app_error, the same as for a service failure.
    if (!platform) return std::unexpected(svc::into_app_error(PublishError::bad_config(guard)));
    return lift(post(*platform));
}

}  // namespace

// Loads the whole global settings and returns only their publish section; nothing here can produce
// an error.
AppResult<PublishSettings> get_publish_settings() { return services::settings_store::load_global_settings().publish; }

AppResult<void> set_publish_settings(const PublishSettings& settings) {
    // The callback replaces only the publish section, and any failure from update_global_settings
    // is passed on.
    auto saved = services::settings_store::update_global_settings([&](auto& doc) { doc.publish = settings; });
    if (!saved) return std::unexpected(saved.error());
    return {};
}

AppResult<std::string> verify_publish_channel(const PlatformConfig& config) {
    return lift(svc::verify::verify_publish_channel(config));
}

AppResult<std::vector<std::string>> list_publish_tags(const PlatformConfig& config) {
    const auto* ghost = std::get_if<models::publish::Ghost>(&config);
    // A config for any platform other than Ghost gets an empty tag list, not an error.
    if (!ghost) return std::vector<std::string>{};
    return lift(svc::ghost::list_tags(*ghost));
}

AppResult<PostImageUploadResult> upload_post_image_ghost(const std::vector<uint8_t>& bytes, const std::string& filename,
                                                         const std::string& mime, const PlatformConfig& config) {
    return upload_as<models::publish::Ghost>(config, "not a Ghost config", [&](const auto& c) {
        return svc::ghost::upload_post_image(bytes, filename, mime, c);
    });
}

AppResult<PostImageUploadResult> upload_post_image_wordpress_self_hosted(const std::vector<uint8_t>& bytes,
                                                                         const std::string& filename, const std::string& mime,
                                                                         const PlatformConfig& config) {
    return upload_as<models::publish::WordPressSelfHosted>(config, "not a WordPress config", [&](const auto& c) {
        return svc::wordpress::upload_post_image(bytes, filename, mime, c);
    });
}

AppResult<PostImageUploadResult> upload_post_image_wordpress_com(const std::vector<uint8_t>& bytes, const std::string& filename,
                                                                 const std::string& mime, const PlatformConfig& config) {
    return upload_as<models::publish::WordPressCom>(config, "not a WordPress.com config", [&](const auto& c) {
        return svc::wordpress_com::upload_post_image(bytes, filename, mime, c);
    });
}

AppResult<PostImageUploadResult> upload_post_image_medium(const std::vector<uint8_t>& bytes, const std::string& filename,
                                                          const std::string& mime, const PlatformConfig& config) {
    return upload_as<models::publish::Medium>(config, "not a Medium config", [&](const auto& c) {
        return svc::medium::upload_post_image(bytes, filename, mime, c);
    });
}

AppResult<PublishResult> publish_to_ghost(const PublishInput& input, const PlatformConfig& config) {
    return publish_as<models::publish::Ghost>(config, "not a Ghost config",
                                              [&](const auto& c) { return svc::ghost::publish(input, c); });
}

AppResult<PublishResult> publish_to_wordpress_self_hosted(const PublishInput& input, const PlatformConfig& config) {
    return publish_as<models::publish::WordPressSelfHosted>(config, "not a WordPress config",
                                                            [&](const auto& c) { return svc::wordpress::publish(input, c); });
}

AppResult<PublishResult> publish_to_wordpress_com(const PublishInput& input, const PlatformConfig& config) {
    return publish_as<models::publish::WordPressCom>(config, "not a WordPress.com config",
                                                     [&](const auto& c) { return svc::wordpress_com::publish(input, c); });
}

AppResult<PublishResult> publish_to_medium(const PublishInput& input, const PlatformConfig& config) {
    return publish_as<models::publish::Medium>(config, "not a Medium config",
                                               [&](const auto& c) { return svc::medium::publish(input, c); });
}

AppResult<std::string> convert_markdown_to_html(const std::string& markdown) {
    auto html = services::publish::pandoc_html::convert_markdown_to_html(markdown);
    // The converter's message is kept behind a fixed prefix.
    if (!html) return std::unexpected(AppError::other("Pandoc conversion failed: " + html.error()));
    return std::move(*html);
}

AppResult<ClipboardImage> read_clipboard_image() {
    auto png = services::clipboard_image::read_clipboard_image();
    if (!png) return std::unexpected(AppError::other(png.error()));
    // The service's result is taken as PNG, so the MIME type is fixed and the bytes are passed on
    // unchanged.
    return ClipboardImage{.bytes = std::move(png->bytes), .mime = "image/png", .width = png->width, .height = png->height};
}

}  // namespace quillory_lib::commands::publish
