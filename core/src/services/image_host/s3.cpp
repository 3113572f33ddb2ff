/*
 * Signs and sends one path-style PUT to S3-compatible storage. sign does every check and the whole
 * Signature Version 4 computation without network use, and returns each intermediate string.
 * upload turns that Signed result into headers and sends the bytes with a 60-second time-out. The
 * request URL, the signed canonical URI and the signed Host all come from the same url::parse
 * result.
 */
#include "services/image_host/s3.h"

#include <fmt/format.h>

#include "services/image_host/exchange.h"
#include "services/image_host/url.h"

namespace quillory_lib::services::image_host::s3 {

namespace {

using types::UploadError;
// The signed headers, in lower case, joined by ';' in ascending order. The canonical header block
// below lists them in the same order.
constexpr const char* kSignedHeaders = "content-type;host;x-amz-content-sha256;x-amz-date";

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
           c == '~';
}

// The path decoded once and encoded once, so an escape the parser wrote is never
// escaped a second time.
std::string canonical_uri(std::string_view path) {
    // Bytes outside letters, digits, '-', '.', '_', '~' and '/' become upper-case %XX. So a '+'
    // that the parser leaves in the URL path is signed as %2B.
    const std::string decoded = url::percent_decode(path);
    std::string out;
    for (unsigned char c : decoded) {
        if (unreserved(c) || c == '/') out += static_cast<char>(c);
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::string_view trim_slashes(std::string_view text) {
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    return exchange::trim_trailing_slashes(text);
}

}  // namespace

types::UploadOutcome<Signed> sign(const types::UploadInput& input, const models::image_host::ProviderConfig& config,
                                  std::chrono::system_clock::time_point now) {
    const auto* s3 = std::get_if<models::image_host::S3>(&config);
    if (!s3) return std::unexpected(UploadError::bad_config("not an S3 config"));
    if (s3->access_key_id.empty() || s3->secret_access_key.empty() || s3->bucket.empty() || s3->region.empty())
        return std::unexpected(UploadError::bad_config("S3 config missing required field"));

    const std::string endpoint_text = s3->endpoint ? *s3->endpoint : fmt::format("https://s3.{}.amazonaws.com", s3->region);
    const std::string_view endpoint = exchange::trim_trailing_slashes(endpoint_text);
    Signed out;
    // The prefix loses slashes at both ends: prefix "/imgs/" with key "k" gives the object key
    // "imgs/k". An empty prefix is ignored.
    out.object_key = (s3->path_prefix && !s3->path_prefix->empty())
                         ? fmt::format("{}/{}", trim_slashes(*s3->path_prefix), input.key)
                         : input.key;

    // Parsing normalises the URL: it drops a default port, escapes unsafe bytes and resolves dot
    // segments. A result without a host is refused.
    auto parsed = url::parse(fmt::format("{}/{}/{}", endpoint, s3->bucket, out.object_key));
    if (!parsed) return std::unexpected(UploadError::bad_config("bad endpoint: " + parsed.error()));
    if (!parsed->host) return std::unexpected(UploadError::bad_config("endpoint has no host"));
    out.url = parsed->href();
    out.host = parsed->host_with_port();

    const auto t = exchange::utc(now);
    // Whole-second UTC time in the form YYYYMMDDTHHMMSSZ. The date stamp is the eight digits
    // before 'T'.
    out.amz_date = fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", t.year, t.month, t.day, t.hour, t.minute, t.second);
    const std::string date_stamp = out.amz_date.substr(0, out.amz_date.find('T'));
    // The lower-case hex SHA-256 of the whole body is sent in x-amz-content-sha256 and is also the
    // canonical request's last line.
    out.payload_hash = exchange::hex(exchange::sha256(exchange::as_text(input.bytes)));

    const std::string headers = fmt::format("content-type:{}\nhost:{}\nx-amz-content-sha256:{}\nx-amz-date:{}\n", input.mime,
                                            out.host, out.payload_hash, out.amz_date);
    // Method, URI, an empty query string, the header block with its own trailing newline, the
    // signed-header list and the payload hash, one per line.
    out.canonical_request =
        fmt::format("PUT\n{}\n{}\n{}\n{}\n{}", canonical_uri(parsed->path), "", headers, kSignedHeaders, out.payload_hash);
    const std::string scope = fmt::format("{}/{}/{}/aws4_request", date_stamp, s3->region, "s3");
    out.string_to_sign =
        fmt::format("AWS4-HMAC-SHA256\n{}\n{}\n{}", out.amz_date, scope, exchange::hex(exchange::sha256(out.canonical_request)));

    // An HMAC chain seeded with "AWS4" plus the secret. It is fed the date stamp, region, service
    // and terminator in that order, and each step's raw 32 bytes key the next.
    std::string key = exchange::hmac_sha256("AWS4" + s3->secret_access_key, date_stamp);
    key = exchange::hmac_sha256(key, s3->region);
    key = exchange::hmac_sha256(key, "s3");
    key = exchange::hmac_sha256(key, "aws4_request");
    const std::string signature = exchange::hex(exchange::hmac_sha256(key, out.string_to_sign));
    out.authorization = fmt::format("AWS4-HMAC-SHA256 Credential={}/{}, SignedHeaders={}, Signature={}", s3->access_key_id, scope,
                                    kSignedHeaders, signature);

    // A custom domain replaces both origin and bucket. Otherwise the public URL is the endpoint's
    // scheme, host and port, then the bucket and the key.
    out.public_url = s3->custom_domain
                         ? fmt::format("{}/{}", exchange::trim_trailing_slashes(*s3->custom_domain), out.object_key)
                         : fmt::format("{}/{}/{}", parsed->origin(), s3->bucket, out.object_key);
    return out;
}

types::UploadOutcome<types::UploadResult> upload(const types::UploadInput& input, const models::image_host::ProviderConfig& config,
                                                 std::chrono::system_clock::time_point now) {
    auto signed_request = sign(input, config, now);
    if (!signed_request) return std::unexpected(signed_request.error());
    exchange::Request request{.method = "PUT",
                              .url = signed_request->url,
                              .headers = {{"Host", signed_request->host},
                                          {"Content-Type", input.mime},
                                          {"x-amz-content-sha256", signed_request->payload_hash},
                                          {"x-amz-date", signed_request->amz_date},
                                          {"Authorization", signed_request->authorization}},
                              .body = exchange::as_text(input.bytes)};
    // Any 2xx counts as stored, and the body is not read. The object key is returned as
    // remote_key.
    auto response = exchange::send(std::chrono::seconds(60), std::move(request));
    if (!response) return std::unexpected(response.error());
    return types::UploadResult{std::move(signed_request->public_url), std::move(signed_request->object_key)};
}

}  // namespace quillory_lib::services::image_host::s3
