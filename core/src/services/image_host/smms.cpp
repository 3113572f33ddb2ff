/*
 * Uploads to SM.MS as one multipart part, with the raw API token as Authorization when one is set.
 * It reads the JSON answer's success flag: a repeated image counts as a success, and any other
 * failure becomes a HostReturned error.
 */
#include "services/image_host/smms.h"

#include <fmt/format.h>

#include "services/image_host/exchange.h"

namespace quillory_lib::services::image_host::smms {

using types::UploadError;

types::UploadOutcome<types::UploadResult> upload(const types::UploadInput& input, const models::image_host::ProviderConfig& config,
                                                 std::string_view origin) {
    const auto* smms = std::get_if<models::image_host::Smms>(&config);
    if (!smms) return std::unexpected(UploadError::bad_config("not an sm.ms config"));
    // The size is checked before the part is built, so an oversized file is refused without a
    // request.
    if (input.bytes.size() > kMaxBytes) return std::unexpected(UploadError::too_large(input.bytes.size(), kMaxBytes));
    auto part = exchange::file_part("smfile", input);
    if (!part) return std::unexpected(part.error());

    exchange::Request request{.method = "POST", .url = std::string(origin) + "/api/v2/upload",
                              .body = http_client::Multipart{std::move(*part)}};
    // The service takes the token itself, with no scheme word.
    if (smms->api_token && !smms->api_token->empty()) request.headers.push_back({"Authorization", *smms->api_token});
    auto response = exchange::send(std::chrono::seconds(30), std::move(request));
    if (!response) return std::unexpected(response.error());
    auto body = exchange::read_json(*response);
    if (!body) return std::unexpected(body.error());

    // Success needs a boolean `success` that is true. A missing field, a string "true" or a
    // non-object body all fall to the failure path.
    if (body->is_object() && body->contains("success") && (*body)["success"].is_boolean() && (*body)["success"].get<bool>()) {
        auto url = exchange::string_at(*body, "/data/url");
        if (!url) return std::unexpected(UploadError::unexpected("no data.url"));
        return types::UploadResult{std::move(*url), std::nullopt};
    }
    // A missing or non-string code and message fall back, giving a detail such as "unknown: (no
    // message)".
    const std::string code = exchange::string_at(*body, "/code").value_or("unknown");
    const std::string message = exchange::string_at(*body, "/message").value_or("(no message)");
    if (code == "image_repeated") {
        // The service already holds this very image and names its URL.
        if (auto images = exchange::string_at(*body, "/images")) return types::UploadResult{std::move(*images), std::nullopt};
    }
    // Reached after any 2xx answer, and reported with status 200. A repeated image whose `images`
    // is not a string also ends here.
    return std::unexpected(UploadError::host_returned(200, fmt::format("{}: {}", code, message)));
}

}  // namespace quillory_lib::services::image_host::smms
