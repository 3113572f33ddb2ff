/*
 * Uploads an image to Imgur under an application client id. It checks the config, sends the file
 * as one multipart part through the shared exchange rules, and reads the public link from the JSON
 * answer.
 */
#include "services/image_host/imgur.h"

#include "services/image_host/exchange.h"

namespace quillory_lib::services::image_host::imgur {

using types::UploadError;

types::UploadOutcome<types::UploadResult> upload(const types::UploadInput& input, const models::image_host::ProviderConfig& config,
                                                 std::string_view origin) {
    // Checks run before any network use, in this order: the config variant, an empty client id,
    // then the size against kMaxBytes.
    const auto* imgur = std::get_if<models::image_host::Imgur>(&config);
    if (!imgur) return std::unexpected(UploadError::bad_config("not an imgur config"));
    if (imgur->client_id.empty()) return std::unexpected(UploadError::bad_config("imgur client_id is empty"));
    if (input.bytes.size() > kMaxBytes) return std::unexpected(UploadError::too_large(input.bytes.size(), kMaxBytes));
    auto part = exchange::file_part("image", input);
    if (!part) return std::unexpected(part.error());

    exchange::Request request{.method = "POST", .url = std::string(origin) + "/3/image",
                              .headers = {{"Authorization", "Client-ID " + imgur->client_id}},
                              .body = http_client::Multipart{std::move(*part)}};
    auto response = exchange::send(std::chrono::seconds(30), std::move(request));
    if (!response) return std::unexpected(response.error());
    auto body = exchange::read_json(*response);
    if (!body) return std::unexpected(body.error());
    // Imgur picks the URL itself, so no remote key is returned. A 2xx answer without a string at
    // data.link is an unexpected response.
    auto link = exchange::string_at(*body, "/data/link");
    if (!link) return std::unexpected(UploadError::unexpected("no data.link"));
    return types::UploadResult{std::move(*link), std::nullopt};
}

}  // namespace quillory_lib::services::image_host::imgur
