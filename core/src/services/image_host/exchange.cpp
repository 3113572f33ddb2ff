/*
 * Shared plumbing for the image-host uploaders: sending a request and turning its outcome into an
 * UploadError, reading JSON answers, and building the multipart file part. It also holds the byte
 * helpers that signing needs: SHA-256, HMAC, hex, unpadded base64url and UTC calendar fields. Each
 * `send` builds a fresh http_client::Client with only a total time-out, so every other option
 * keeps its default. A response that reaches `read_json` has already passed `send`, and so is 2xx.
 */
#include "services/image_host/exchange.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "services/base64.h"

namespace quillory_lib::services::image_host::exchange {

// A transport error becomes a network error with its user-facing text, and 2xx passes through. 401
// and 403 become auth_rejected, 429 quota_exceeded and any other status host_returned, each
// carrying the decoded body, which is empty when the body did not come whole.
UploadOutcome<Response> send(std::chrono::seconds timeout, Request request) {
    const http_client::Client client(http_client::ClientOptions{.total_timeout = timeout});
    auto response = client.send(std::move(request));
    if (!response) return std::unexpected(UploadError::network(response.error().describe()));
    const uint16_t status = response->status;
    if (status >= 200 && status <= 299) return std::move(*response);
    std::string body = http_client::response_text(*response);
    if (status == 401 || status == 403) return std::unexpected(UploadError::auth_rejected(std::move(body)));
    if (status == 429) return std::unexpected(UploadError::quota_exceeded(std::move(body)));
    return std::unexpected(UploadError::host_returned(status, std::move(body)));
}

UploadOutcome<Json> read_json(const Response& response) {
    // A cut-off body is reported as such before parsing, rather than as a JSON syntax error.
    if (response.body_error) return std::unexpected(UploadError::unexpected("json: " + response.body_error->describe()));
    try {
        return Json::parse(response.body);
    } catch (const Json::exception& e) {
        return std::unexpected(UploadError::unexpected(std::string("json: ") + e.what()));
    }
}

// A malformed pointer, a missing path and a non-string value all give nullopt. For
// {"data":{"url":"u"}}, "/url" gives nullopt and "/data/url" gives "u".
std::optional<std::string> string_at(const Json& value, const char* pointer) {
    try {
        const Json::json_pointer ptr(pointer);
        if (!value.contains(ptr)) return std::nullopt;
        const Json& found = value.at(ptr);
        if (!found.is_string()) return std::nullopt;
        return found.get<std::string>();
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

UploadOutcome<http_client::FormPart> file_part(std::string name, const types::UploadInput& input) {
    // The MIME type becomes the part's Content-Type, so a bad one stops the upload as a config
    // error before anything is sent.
    if (auto ok = http_client::check_media_type(input.mime); !ok)
        return std::unexpected(UploadError::bad_config("bad mime: " + ok.error()));
    return http_client::FormPart{std::move(name), as_text(input.bytes), input.filename, input.mime};
}

std::string_view trim_trailing_slashes(std::string_view text) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
}

// Copies the bytes unchanged into the std::string that http_client bodies use; the bytes need not
// be text.
std::string as_text(const std::vector<uint8_t>& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// Returns the raw 32-byte digest, not hex; `hex` turns it into the usual 64 characters.
std::string sha256(std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out, &len, EVP_sha256(), nullptr);
    return {reinterpret_cast<char*>(out), len};
}

namespace {
// Gives the raw MAC bytes: 32 for SHA-256 and 20 for SHA-1.
std::string mac(const EVP_MD* md, std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(), out,
         &len);
    return {reinterpret_cast<char*>(out), len};
}
}  // namespace

std::string hmac_sha256(std::string_view key, std::string_view data) { return mac(EVP_sha256(), key, data); }
std::string hmac_sha1(std::string_view key, std::string_view data) { return mac(EVP_sha1(), key, data); }

// Writes two lower-case digits per byte: 0xAB gives "ab" (high nibble 10, low nibble 11).
std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Standard base64 with the padding dropped, '+' turned into '-' and '/' into '_': bytes FB FF
// encode as "+/8=" and come out as "-_8".
std::string base64_url_nopad(std::string_view bytes) {
    std::string text = base64::encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return text;
}

// Flooring to seconds and then to days keeps times before the epoch on the right day. The time of
// day is what remains, 0 to 86399 seconds. The weekday uses the C encoding, 0 for Sunday to 6 for
// Saturday.
UtcTime utc(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto secs = floor<seconds>(t);
    const auto day = floor<days>(secs);
    const year_month_day ymd{day};
    const hh_mm_ss hms{secs - day};
    return {static_cast<int>(ymd.year()),          static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(hms.hours().count()),
            static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()),
            static_cast<int>(weekday{day}.c_encoding())};
}

}  // namespace quillory_lib::services::image_host::exchange
