/*
 * Reaches a WordPress.com site by building its per-site routes under a given origin and handing
 * them, with a Bearer header, to the shared WordPress exchanges. Both entry points answer
 * bad_config before any request when the site or token is empty. publish resolves tags first and
 * creates the post only when that succeeded.
 */
#include "services/publish/wordpress_com.h"

#include "services/publish/wordpress.h"

namespace quillory_lib::services::publish::wordpress_com {

// Neither trimmed nor encoded: origin "X" and site "123" give "X/wp/v2/sites/123".
std::string site_routes(std::string_view origin, const WordPressCom& config) {
    return std::string(origin) + "/wp/v2/sites/" + config.site_id_or_domain;
}

PublishOutcome<UploadedImage> upload_post_image(const std::vector<uint8_t>& bytes, const std::string& filename,
                                                const std::string& mime, const WordPressCom& config, std::string_view origin) {
    if (config.site_id_or_domain.empty() || config.access_token.empty())
        return std::unexpected(PublishError::bad_config("missing site or token"));
    return wordpress::upload_media(site_routes(origin, config) + "/media", "Bearer " + config.access_token, bytes, filename, mime);
}

PublishOutcome<PublishResult> publish(const PublishInput& input, const WordPressCom& config, std::string_view origin) {
    if (config.site_id_or_domain.empty() || config.access_token.empty())
        return std::unexpected(PublishError::bad_config("wordpress_com config missing site or access_token"));
    const std::string auth = "Bearer " + config.access_token;
    const std::string routes = site_routes(origin, config);
    auto ids = wordpress::resolve_tags(routes + "/tags", auth, input.tags);
    if (!ids) return std::unexpected(ids.error());
    return wordpress::create_post(routes + "/posts", auth, input, *ids);
}

}  // namespace quillory_lib::services::publish::wordpress_com
