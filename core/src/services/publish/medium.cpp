/*
 * Client for the Medium API, with the integration token sent as a Bearer header. publish works out
 * its target path first: the publication's posts when publication_id is set, otherwise the token
 * owner's posts, which costs an extra /v1/me call through medium_user_id. Every call goes through
 * exchange, which sends with its own time-out, turns non-2xx answers into errors and parses JSON,
 * and the needed fields are then read by JSON Pointer. origin defaults to the real API host.
 */
#include "services/publish/medium.h"

#include <chrono>

#include <fmt/format.h>

namespace quillory_lib::services::publish::medium {

namespace {

// A fresh client per call applies this call's time-out. Errors from sending or from the status
// check pass through unchanged.
PublishOutcome<Json> exchange(std::chrono::seconds timeout, Request request) {
    auto response = send(publish_http_client(timeout), std::move(request));
    if (!response) return std::unexpected(response.error());
    auto accepted = check_response(std::move(*response));
    if (!accepted) return std::unexpected(accepted.error());
    return read_json_body(*accepted);
}

PublishError empty_token() { return PublishError::bad_config("medium token is empty"); }

}  // namespace

PublishOutcome<std::string> medium_user_id(const std::string& token, std::string_view origin) {
    // An empty token fails before any request is made.
    if (token.empty()) return std::unexpected(empty_token());
    Request request{.method = "GET", .url = std::string(origin) + "/v1/me"};
    request_header(request, "Authorization", "Bearer " + token);
    request_header(request, "Accept", "application/json");
    auto answer = exchange(std::chrono::seconds(15), std::move(request));
    if (!answer) return std::unexpected(answer.error());
    auto id = string_at(*answer, "/data/id");
    if (!id) return std::unexpected(PublishError::unexpected("no data.id"));
    return *id;
}

PublishOutcome<UploadedImage> upload_post_image(const std::vector<uint8_t>& bytes, const std::string& filename,
                                                const std::string& mime, const Medium& config, std::string_view origin) {
    if (config.token.empty()) return std::unexpected(empty_token());
    // The size is checked before anything is sent, and exactly kMaxImageBytes is still accepted.
    if (bytes.size() > kMaxImageBytes)
        return std::unexpected(
            PublishError::bad_config(fmt::format("image is {} bytes; medium accepts up to {}", bytes.size(), kMaxImageBytes)));
    // The media type is checked before the request is built, so a bad value is reported as
    // BadConfig.
    if (auto ok = http_client::check_media_type(mime); !ok) return std::unexpected(PublishError::bad_config("bad mime: " + ok.error()));
    // The upload is one multipart part named "image" that carries the file's bytes, name and type.
    Request request{.method = "POST",
                    .url = std::string(origin) + "/v1/images",
                    .body = http_client::Multipart{
                        {.name = "image", .data = std::string(bytes.begin(), bytes.end()), .filename = filename, .content_type = mime}}};
    request_header(request, "Authorization", "Bearer " + config.token);
    auto answer = exchange(std::chrono::seconds(60), std::move(request));
    if (!answer) return std::unexpected(answer.error());
    auto url = string_at(*answer, "/data/url");
    if (!url) return std::unexpected(PublishError::unexpected("no data.url"));
    // The reply carries no media id here, so attachment_id is 0.
    return UploadedImage{*url, 0};
}

PublishOutcome<PublishResult> publish(const PublishInput& input, const Medium& config, std::string_view origin) {
    if (config.token.empty()) return std::unexpected(empty_token());
    std::string url;
    // publication_id goes into the path as given; without it, the user id costs one extra request.
    if (input.publication_id) {
        url = fmt::format("{}/v1/publications/{}/posts", origin, *input.publication_id);
    } else {
        auto user = medium_user_id(config.token, origin);
        if (!user) return std::unexpected(user.error());
        url = fmt::format("{}/v1/users/{}/posts", origin, *user);
    }
    Json tags = Json::array();
    // Only the first three tags are sent; with five tags, the last two are dropped.
    for (size_t i = 0; i < input.tags.size() && i < 3; ++i) tags.push_back(input.tags[i]);
    // contentFormat follows body_format, and status is passed through as publishStatus.
    Json post = {{"title", input.title},
                 {"contentFormat", input.body_format == types::BodyFormat::Html ? "html" : "markdown"},
                 {"content", input.body},
                 {"tags", tags},
                 {"publishStatus", input.status}};
    // The slug is sent as canonicalUrl, and only when it is non-empty.
    if (input.slug && !input.slug->empty()) post["canonicalUrl"] = *input.slug;

    Request request{.method = "POST", .url = url, .body = compact_json(post)};
    request_header(request, "Authorization", "Bearer " + config.token);
    request_header(request, "Content-Type", "application/json");
    request_header(request, "Accept", "application/json");
    auto answer = exchange(std::chrono::seconds(30), std::move(request));
    if (!answer) return std::unexpected(answer.error());
    // The post's url and id must both be present in the reply's data object.
    auto post_url = string_at(*answer, "/data/url");
    if (!post_url) return std::unexpected(PublishError::unexpected("no data.url"));
    auto id = string_at(*answer, "/data/id");
    if (!id) return std::unexpected(PublishError::unexpected("no data.id"));
    return PublishResult{*post_url, *id};
}

}  // namespace quillory_lib::services::publish::medium
