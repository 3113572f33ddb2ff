/*
 * Uploads to Qiniu with a token signed locally. upload_token builds a put policy for "bucket:key"
 * that lasts one hour and signs it with the secret key. upload sends the key, that token and the
 * file as one multipart POST, then builds the public URL from the configured domain and the key
 * the service echoes back.
 */
#include "services/image_host/qiniu.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "services/image_host/exchange.h"

namespace quillory_lib::services::image_host::qiniu {

using types::UploadError;

types::UploadOutcome<Token> upload_token(const models::image_host::Qiniu& config, std::string_view key,
                                         std::chrono::system_clock::time_point now) {
    // The deadline is the Unix second of `now` plus 3600, so a token made at second 1000 expires
    // at 4600.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // nlohmann's object keeps its members in ascending key order: "deadline" first.
    nlohmann::json policy = {{"scope", fmt::format("{}:{}", config.bucket, key)},
                             {"deadline", static_cast<uint64_t>(seconds + 3600)}};
    std::string text;
    // dump throws on a string that is not valid UTF-8, so such bytes in the bucket or key become a
    // BadConfig error instead of an exception.
    try {
        text = policy.dump();
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(UploadError::bad_config(std::string("policy: ") + e.what()));
    }
    const std::string encoded = exchange::base64_url_nopad(text);
    // The HMAC-SHA1 is taken over the encoded policy, not the JSON text, and its raw 20 bytes are
    // encoded the same way. The token joins access key, signature and encoded policy with colons.
    const std::string sign = exchange::base64_url_nopad(exchange::hmac_sha1(config.secret_key, encoded));
    return Token{text, fmt::format("{}:{}:{}", config.access_key, sign, encoded)};
}

types::UploadOutcome<types::UploadResult> upload(const types::UploadInput& input, const models::image_host::ProviderConfig& config,
                                                 std::chrono::system_clock::time_point now, std::string_view origin) {
    const auto* qiniu = std::get_if<models::image_host::Qiniu>(&config);
    if (!qiniu) return std::unexpected(UploadError::bad_config("not a Qiniu config"));
    if (qiniu->access_key.empty() || qiniu->secret_key.empty() || qiniu->bucket.empty() || qiniu->domain.empty())
        return std::unexpected(UploadError::bad_config("Qiniu config has empty access_key / secret_key / bucket / domain"));
    // The token is made before the file part, so a policy failure is reported before a bad media
    // type.
    auto token = upload_token(*qiniu, input.key, now);
    if (!token) return std::unexpected(token.error());
    auto part = exchange::file_part("file", input);
    if (!part) return std::unexpected(part.error());

    http_client::Multipart form{{"key", input.key, std::nullopt, std::nullopt},
                                {"token", token->token, std::nullopt, std::nullopt},
                                std::move(*part)};
    exchange::Request request{.method = "POST", .url = std::string(origin) + "/", .body = std::move(form)};
    auto response = exchange::send(std::chrono::seconds(30), std::move(request));
    if (!response) return std::unexpected(response.error());
    auto body = exchange::read_json(*response);
    if (!body) return std::unexpected(body.error());
    auto key = exchange::string_at(*body, "/key");
    if (!key) return std::unexpected(UploadError::unexpected("no `key` in response"));
    // The URL uses the key from the answer rather than input.key. Trailing slashes on the domain
    // are cut, so a domain "d/" and key "k" give "d/k".
    return types::UploadResult{fmt::format("{}/{}", exchange::trim_trailing_slashes(qiniu->domain), *key), *key};
}

}  // namespace quillory_lib::services::image_host::qiniu
