/*
 * Client for Ghost's Admin API. list_tags and publish first check that admin_url and api_key are
 * set, and every operation then signs a fresh HS256 token from the "id:secret" key. Each request
 * is built under ghost_admin_base and gets the Ghost authorization and version headers. It then
 * goes through exchange, which sends with a per-call time-out, rejects non-2xx answers and parses
 * JSON, and the needed fields are read from the reply by JSON Pointer. The unnamed-namespace
 * helpers do the token's base64url encoding, Unicode trimming of the key and hex decoding of its
 * secret half.
 */
#include "services/publish/ghost.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "services/base64.h"

namespace quillory_lib::services::publish::ghost {

namespace {

// Shown when the trimmed key has no colon at all.
constexpr const char* kMustBeIdSecret =
    "Ghost api_key must be 'id:secret' (Admin API Key from Ghost Admin \u2192 Integrations). The Content API Key is a "
    "single hex string with no colon and cannot publish \u2014 use the Admin API Key instead.";

// Standard base64 with the "=" padding stripped and "+" and "/" swapped for "-" and "_", which
// gives the URL-safe form used in JWT segments.
std::string base64url(std::string_view bytes) {
    std::string s = base64::encode(bytes);
    while (!s.empty() && s.back() == '=') s.pop_back();
    for (char& c : s) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return s;
}

// Decodes one UTF-8 scalar starting at i (advancing i); 0xFFFD for a broken sequence.
char32_t decode_at(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte sets the length: 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx gives 4. Any
    // other byte, a stray continuation byte included, is taken as one byte.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    // A sequence that runs past the end of the text falls back to a single byte, so the reads
    // below never leave s.
    if (i + len > s.size()) len = 1;
    char32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    // Appends the low six bits of each following byte. For example, C3 A9 gives (0x03<<6)|0x29 =
    // 0xE9.
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return c;
}

bool is_white_space(char32_t c) {
    // The code points of the Unicode White_Space property, listed by value and grouped into ranges
    // where they are contiguous.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Trims Unicode White_Space from both ends.
std::string_view trim_unicode(std::string_view s) {
    // The forward scan decodes one scalar at a time and stops at the first one that is not white
    // space.
    size_t start = 0;
    while (start < s.size()) {
        size_t next = start;
        if (!is_white_space(decode_at(s, next))) break;
        start = next;
    }
    s.remove_prefix(start);
    size_t end = s.size();
    while (end > 0) {
        // Steps back over continuation bytes to find the lead byte of the last character.
        size_t lead = end - 1;
        while (lead > 0 && (static_cast<unsigned char>(s[lead]) & 0xC0) == 0x80) --lead;
        size_t probe = lead;
        // A decode that does not end exactly at end means the lead byte claims more bytes than
        // remain, so trimming stops rather than cutting inside a sequence. A trailing U+3000 (E3
        // 80 80) decodes with probe == end and is removed.
        if (!is_white_space(decode_at(s, probe)) || probe != end) break;
        end = lead;
    }
    return s.substr(0, end);
}

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes two hex digits of either case per byte, so "0aFF" gives the bytes 0x0A and 0xFF. An odd
// length or a non-hex byte gives a message that quotes the offending byte in hex, and
// ghost_admin_token embeds that message in its own error.
std::expected<std::string, std::string> decode_hex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::unexpected(fmt::format("odd length: {}", hex.size()));
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hex_value(static_cast<unsigned char>(hex[i]));
        if (hi < 0) return std::unexpected(fmt::format("not hex: 0x{:x}", static_cast<unsigned char>(hex[i])));
        const int lo = hex_value(static_cast<unsigned char>(hex[i + 1]));
        if (lo < 0) return std::unexpected(fmt::format("not hex: 0x{:x}", static_cast<unsigned char>(hex[i + 1])));
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// Sends the token under the "Ghost" scheme, and Accept-Version sets the Admin API version for
// every call.
void add_auth(Request& request, const std::string& token) {
    request_header(request, "Authorization", "Ghost " + token);
    request_header(request, "Accept-Version", "v5.0");
}

// Builds a fresh client on each call so that the call's own time-out applies. Errors from send or
// check_response pass through unchanged.
PublishOutcome<Json> exchange(std::chrono::seconds timeout, Request request) {
    auto response = send(publish_http_client(timeout), std::move(request));
    if (!response) return std::unexpected(response.error());
    auto accepted = check_response(std::move(*response));
    if (!accepted) return std::unexpected(accepted.error());
    return read_json_body(*accepted);
}

// Checks only for empty values. An api_key made of white space passes here and then fails in
// ghost_admin_token, which trims it to nothing and finds no colon.
PublishOutcome<void> check_filled(const Ghost& config) {
    if (config.admin_url.empty() || config.api_key.empty())
        return std::unexpected(PublishError::bad_config("ghost config missing admin_url or api_key"));
    return {};
}

}  // namespace

PublishOutcome<std::string> ghost_admin_token(std::string_view api_key, int64_t iat) {
    // Trimming lets a key pasted with surrounding spaces or a newline still parse.
    const std::string_view key = trim_unicode(api_key);
    // Splits at the first colon, so any later colon stays in the secret half and fails hex
    // decoding.
    const auto colon = key.find(':');
    if (colon == std::string_view::npos) return std::unexpected(PublishError::bad_config(kMustBeIdSecret));
    const std::string_view id = key.substr(0, colon), secret_hex = key.substr(colon + 1);
    if (id.empty() || secret_hex.empty())
        return std::unexpected(PublishError::bad_config("Ghost api_key has empty id or secret half"));
    auto secret = decode_hex(secret_hex);
    if (!secret)
        return std::unexpected(PublishError::bad_config(fmt::format(
            "Ghost api_key secret half must be hex characters (got: {}). Make sure you copied the full Admin API Key from "
            "Ghost Admin \u2192 Integrations \u2192 your integration.",
            secret.error())));

    // kid carries the key's id half. The header keys are already in ascending order, which is also
    // the order compact_json writes them in.
    const Json header = {{"alg", "HS256"}, {"kid", std::string(id)}, {"typ", "JWT"}};
    // The token expires 300 seconds after iat; for example, iat 1000 gives exp 1300.
    const Json claims = {{"aud", "/admin/"}, {"exp", iat + 300}, {"iat", iat}};
    const std::string signing_input = base64url(compact_json(header)) + "." + base64url(compact_json(claims));
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int mac_len = 0;
    // Signs the ASCII signing input with the decoded secret bytes as the HMAC key; SHA-256 makes
    // mac_len 32.
    HMAC(EVP_sha256(), secret->data(), static_cast<int>(secret->size()),
         reinterpret_cast<const unsigned char*>(signing_input.data()), signing_input.size(), mac, &mac_len);
    // The token is the three dot-joined parts: header, claims and signature.
    return signing_input + "." + base64url(std::string_view(reinterpret_cast<const char*>(mac), mac_len));
}

PublishOutcome<std::string> ghost_admin_token(std::string_view api_key) {
    // Whole seconds since the Unix epoch from the system clock, with any fraction truncated.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return ghost_admin_token(api_key, now.count());
}

std::string ghost_admin_base(std::string_view admin_url) {
    return std::string(trim_trailing_slashes(admin_url)) + "/ghost/api/admin";
}

PublishOutcome<std::vector<std::string>> list_tags(const Ghost& config) {
    if (auto ok = check_filled(config); !ok) return std::unexpected(ok.error());
    auto token = ghost_admin_token(config.api_key);
    if (!token) return std::unexpected(token.error());
    // limit=all asks for every tag in one response.
    Request request{.method = "GET", .url = ghost_admin_base(config.admin_url) + "/tags/?limit=all"};
    add_auth(request, *token);
    auto body = exchange(std::chrono::seconds(15), std::move(request));
    if (!body) return std::unexpected(body.error());
    // The reply must be an object holding a tags array. Entries without a string name are skipped
    // below.
    if (!body->is_object() || !body->contains("tags") || !(*body)["tags"].is_array())
        return std::unexpected(PublishError::unexpected("no tags array"));
    std::vector<std::string> names;
    for (const auto& tag : (*body)["tags"])
        if (tag.is_object() && tag.contains("name") && tag["name"].is_string()) names.push_back(tag["name"].get<std::string>());
    // Sorting and then removing adjacent repeats gives byte order without duplicates, so
    // ["b","a","b"] becomes ["a","b"].
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

PublishOutcome<UploadedImage> upload_post_image(const std::vector<uint8_t>& bytes, const std::string& filename,
                                                const std::string& mime, const Ghost& config) {
    auto token = ghost_admin_token(config.api_key);
    if (!token) return std::unexpected(token.error());
    // The media type is checked before the request is built, so a bad value is reported as
    // BadConfig with the checker's text.
    if (auto ok = http_client::check_media_type(mime); !ok) return std::unexpected(PublishError::bad_config("bad mime: " + ok.error()));
    Request request{.method = "POST",
                    .url = ghost_admin_base(config.admin_url) + "/images/upload/",
                    .body = http_client::Multipart{
                        {.name = "purpose", .data = "image"},
                        {.name = "file", .data = std::string(bytes.begin(), bytes.end()), .filename = filename, .content_type = mime}}};
    add_auth(request, *token);
    // Uploads get 60 seconds, compared with 15 for the tag list and 30 for a post.
    auto body = exchange(std::chrono::seconds(60), std::move(request));
    if (!body) return std::unexpected(body.error());
    auto url = string_at(*body, "/images/0/url");
    if (!url) return std::unexpected(PublishError::unexpected("no images[0].url"));
    // Ghost's reply carries no media id here, so attachment_id is 0.
    return UploadedImage{*url, 0};
}

PublishOutcome<PublishResult> publish(const PublishInput& input, const Ghost& config) {
    if (auto ok = check_filled(config); !ok) return std::unexpected(ok.error());
    auto token = ghost_admin_token(config.api_key);
    if (!token) return std::unexpected(token.error());
    Json tags = Json::array();
    // Ghost takes each tag as an object with a name field.
    for (const auto& tag : input.tags) tags.push_back({{"name", tag}});
    Json post = {{"title", input.title}, {"html", input.body}, {"tags", tags}, {"status", input.status}};
    // Optional fields are added only when present, and the excerpt is sent under custom_excerpt.
    if (input.slug) post["slug"] = *input.slug;
    if (input.excerpt) post["custom_excerpt"] = *input.excerpt;
    if (input.feature_image_url) post["feature_image"] = *input.feature_image_url;
    const Json body = {{"posts", Json::array({post})}};

    // The source=html query goes with the body, which is sent in the "html" field.
    Request request{.method = "POST", .url = ghost_admin_base(config.admin_url) + "/posts/?source=html"};
    add_auth(request, *token);
    request_header(request, "Content-Type", "application/json");
    request.body = compact_json(body);
    auto answer = exchange(std::chrono::seconds(30), std::move(request));
    if (!answer) return std::unexpected(answer.error());
    // Both id and url are read from the first post of the reply, and either one missing is an
    // Unexpected error.
    auto id = string_at(*answer, "/posts/0/id");
    if (!id) return std::unexpected(PublishError::unexpected("no posts[0].id"));
    auto url = string_at(*answer, "/posts/0/url");
    if (!url) return std::unexpected(PublishError::unexpected("no posts[0].url"));
    return PublishResult{*url, *id};
}

}  // namespace quillory_lib::services::publish::ghost
