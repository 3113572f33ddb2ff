/*
 * Builds and sends the single signed PUT that uploads an image to an OSS bucket. `sign` checks the
 * config, derives the virtual-host URL from bucket and endpoint, formats the request date, signs
 * verb, content type, date and resource with HMAC-SHA1, and picks the public URL. `upload` then
 * sends the PUT with exactly those Date, Content-Type and Authorization values, so the headers
 * match what was signed.
 */
#include "services/image_host/aliyun_oss.h"

#include <fmt/format.h>

#include "services/base64.h"
#include "services/image_host/exchange.h"

namespace quillory_lib::services::image_host::aliyun_oss {

namespace {

using types::UploadError;

// English names whatever the locale: the date is part of what is signed.
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view strip_all(std::string_view text, std::string_view prefix) {
    while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    return text;
}

}  // namespace

types::UploadOutcome<Signed> sign(const types::UploadInput& input, const models::image_host::ProviderConfig& config,
                                  std::chrono::system_clock::time_point now) {
    const auto* oss = std::get_if<models::image_host::AliyunOss>(&config);
    if (!oss) return std::unexpected(UploadError::bad_config("not an Aliyun OSS config"));
    if (oss->access_key_id.empty() || oss->access_key_secret.empty() || oss->bucket.empty() || oss->endpoint.empty())
        return std::unexpected(UploadError::bad_config("Aliyun OSS config missing required field"));

    // Whether the endpoint is written with a scheme or without, the bare host results, and the
    // request always goes over https.
    const std::string_view host = strip_all(strip_all(oss->endpoint, "https://"), "http://");
    Signed out;
    out.url = fmt::format("https://{}.{}/{}", oss->bucket, host, input.key);
    const auto t = exchange::utc(now);
    // The date is in RFC 1123 form in GMT. t.weekday runs 0 for Sunday to 6 and t.month runs 1 to
    // 12, which matches the indexes of both tables.
    out.date = fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[t.weekday], t.day, kMonths[t.month - 1], t.year,
                           t.hour, t.minute, t.second);
    const std::string resource = fmt::format("/{}/{}", oss->bucket, input.key);
    // The lines are the verb, an empty Content-MD5, the content type and the date. The
    // canonicalized x-oss headers (none here) run straight into the resource "/bucket/key".
    out.string_to_sign = fmt::format("{}\n{}\n{}\n{}\n{}{}", "PUT", "", input.mime, out.date, "", resource);
    const std::string signature = base64::encode(exchange::hmac_sha1(oss->access_key_secret, out.string_to_sign));
    out.authorization = fmt::format("OSS {}:{}", oss->access_key_id, signature);
    // Trailing slashes of the custom domain are trimmed, so exactly one '/' comes before the key.
    out.public_url = oss->custom_domain
                         ? fmt::format("{}/{}", exchange::trim_trailing_slashes(*oss->custom_domain), input.key)
                         : out.url;
    return out;
}

types::UploadOutcome<types::UploadResult> upload(const types::UploadInput& input, const models::image_host::ProviderConfig& config,
                                                 std::chrono::system_clock::time_point now, std::string_view url_override) {
    auto signed_request = sign(input, config, now);
    if (!signed_request) return std::unexpected(signed_request.error());
    // Date and Content-Type must be the very values signed above, or the host rejects the
    // signature.
    exchange::Request request{.method = "PUT",
                              .url = url_override.empty() ? signed_request->url : std::string(url_override),
                              .headers = {{"Date", signed_request->date},
                                          {"Content-Type", input.mime},
                                          {"Authorization", signed_request->authorization}},
                              .body = exchange::as_text(input.bytes)};
    // Any 2xx counts as success, and the response body is not read.
    auto response = exchange::send(std::chrono::seconds(30), std::move(request));
    if (!response) return std::unexpected(response.error());
    return types::UploadResult{std::move(signed_request->public_url), input.key};
}

}  // namespace quillory_lib::services::image_host::aliyun_oss
