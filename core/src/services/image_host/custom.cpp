/*
 * Uploads to an endpoint the user names. The image goes as one multipart part named "file", with
 * an optional bearer token. The public URL is the string at `url`, or else at `data.url`, in the
 * JSON answer, and no key is returned.
 */
#include "services/image_host/custom.h"

#include "services/image_host/exchange.h"

namespace quillory_lib::services::image_host::custom {

using types::UploadError;

types::UploadOutcome<types::UploadResult> upload(const types::UploadInput& input, const models::image_host::ProviderConfig& config) {
    const auto* custom = std::get_if<models::image_host::Custom>(&config);
    if (!custom) return std::unexpected(UploadError::bad_config("not a Custom config"));
    if (custom->post_url.empty()) return std::unexpected(UploadError::bad_config("custom post_url is empty"));
    auto part = exchange::file_part("file", input);
    if (!part) return std::unexpected(part.error());

    exchange::Request request{.method = "POST", .url = custom->post_url, .body = http_client::Multipart{std::move(*part)}};
    // An empty bearer string counts as none, so no bare "Bearer " header is sent.
    if (custom->bearer && !custom->bearer->empty()) request.headers.push_back({"Authorization", "Bearer " + *custom->bearer});
    auto response = exchange::send(std::chrono::seconds(30), std::move(request));
    if (!response) return std::unexpected(response.error());
    auto body = exchange::read_json(*response);
    if (!body) return std::unexpected(body.error());
    auto url = exchange::string_at(*body, "/url");
    if (!url) url = exchange::string_at(*body, "/data/url");
    if (!url) return std::unexpected(UploadError::unexpected("no `url` or `data.url` in response"));
    return types::UploadResult{std::move(*url), std::nullopt};
}

}  // namespace quillory_lib::services::image_host::custom
