/*
 * Builds one authenticated GET per platform that asks who or what the stored credentials reach,
 * sends it, and turns one field of the JSON answer into a status line. plan picks the config's
 * alternative and checks its required fields. It then pairs the request with a JSON pointer, a
 * fallback name and a format string. verify_publish_channel runs send, check_response and
 * read_json_body in that order, and the first error is returned unchanged. The WordPress.com and
 * Medium requests take their origin from Origins; the Ghost and self-hosted requests use the URL
 * stored in the config.
 */
#include "services/publish/verify.h"

#include <chrono>

#include <fmt/format.h>

#include "services/publish/ghost.h"
#include "services/publish/medium.h"
#include "services/publish/wordpress.h"
#include "services/publish/wordpress_com.h"

namespace quillory_lib::services::publish::verify {

namespace {

using namespace models::publish;

// Everything one channel's check needs: the request to send, and how to word its answer.
struct Check {
    Request request;
    const char* pointer;   // the value that names what was reached
    const char* fallback;  // when that value is not a string
    // A fmt format string with one placeholder, filled with the name found at pointer or with
    // fallback.
    const char* format;
};

// Alternatives are tried as Ghost, then self-hosted WordPress, then WordPress.com, and anything
// left is taken as Medium. Each branch answers bad_config before building a request when a
// required field is empty.
PublishOutcome<Check> plan(const PlatformConfig& config, const Origins& origins) {
    if (const auto* c = std::get_if<Ghost>(&config)) {
        if (c->admin_url.empty() || c->api_key.empty())
            return std::unexpected(PublishError::bad_config("ghost config missing admin_url or api_key"));
        // The Admin token comes from the API key; a key it cannot use ends the check with that
        // error, and nothing is sent.
        auto token = ghost::ghost_admin_token(c->api_key);
        if (!token) return std::unexpected(token.error());
        Check check{{.method = "GET", .url = ghost::ghost_admin_base(c->admin_url) + "/site/"}, "/site/title", "Ghost site", "Connected to {}"};
        request_header(check.request, "Authorization", "Ghost " + *token);
        request_header(check.request, "Accept-Version", "v5.0");
        return check;
    }
    if (const auto* c = std::get_if<WordPressSelfHosted>(&config)) {
        if (c->site_url.empty() || c->username.empty() || c->app_password.empty())
            return std::unexpected(PublishError::bad_config("wordpress config missing site_url / username / app_password"));
        Check check{{.method = "GET", .url = wordpress::site_base(c->site_url) + "/wp-json/wp/v2/users/me"}, "/name", "WordPress user", "Connected as {}"};
        request_header(check.request, "Authorization", wordpress::wordpress_basic_auth(c->username, c->app_password));
        return check;
    }
    if (const auto* c = std::get_if<WordPressCom>(&config)) {
        if (c->site_id_or_domain.empty() || c->access_token.empty())
            return std::unexpected(PublishError::bad_config("wordpress_com config missing site or access_token"));
        // The route starts at origins.wordpress_com rather than kApiOrigin, so a test's loopback
        // origin receives the request.
        Check check{{.method = "GET", .url = wordpress_com::site_routes(origins.wordpress_com, *c) + "/users/me"}, "/name", "WordPress.com user", "Connected as {}"};
        request_header(check.request, "Authorization", "Bearer " + c->access_token);
        return check;
    }
    // Reached only when none of the three alternatives above matched; std::get throws
    // bad_variant_access unless config holds Medium.
    const auto& m = std::get<Medium>(config);
    if (m.token.empty()) return std::unexpected(PublishError::bad_config("medium token is empty"));
    Check check{{.method = "GET", .url = std::string(origins.medium) + "/v1/me"}, "/data/username", "Medium account", "Connected as @{}"};
    request_header(check.request, "Authorization", "Bearer " + m.token);
    request_header(check.request, "Accept", "application/json");
    return check;
}

}  // namespace

Origins default_origins() { return Origins{std::string(wordpress_com::kApiOrigin), std::string(medium::kApiOrigin)}; }

// Performs no writes: the only request is the GET built by plan, sent with a 15-second client.
PublishOutcome<std::string> verify_publish_channel(const PlatformConfig& config, const Origins& origins) {
    auto check = plan(config, origins);
    if (!check) return std::unexpected(check.error());
    auto response = send(publish_http_client(std::chrono::seconds(15)), std::move(check->request));
    if (!response) return std::unexpected(response.error());
    auto accepted = check_response(std::move(*response));
    if (!accepted) return std::unexpected(accepted.error());
    auto answer = read_json_body(*accepted);
    if (!answer) return std::unexpected(answer.error());
    // A missing or non-string value gives the fallback. For example, a Ghost answer without
    // /site/title yields "Connected to Ghost site".
    const std::string name = string_at(*answer, check->pointer).value_or(check->fallback);
    return fmt::format(fmt::runtime(check->format), name);
}

}  // namespace quillory_lib::services::publish::verify
