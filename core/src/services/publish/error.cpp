/*
 * Shared failure type and HTTP helpers that every publishing adapter goes through. A request gets
 * headers from request_header and is sent with send, where a transport failure becomes Network.
 * check_response then turns a non-2xx answer into Auth, Quota or Platform, and read_json_body
 * parses what is left, with string_at and id_at pulling single fields out by JSON Pointer.
 * to_string gives the text the user reads, and into_app_error wraps that text for the command
 * layer.
 */
#include "services/publish/error.h"

#include <fmt/format.h>

namespace quillory_lib::services::publish {

std::string PublishError::to_string() const {
    switch (kind) {
        case Kind::Network: return "Network error: " + message;
        case Kind::Auth: return "Authentication rejected: " + message;
        case Kind::Quota: return "Quota exceeded: " + message;
        case Kind::BadConfig: return "Bad config: " + message;
        case Kind::Platform: return fmt::format("Platform returned {}: {}", status, body);
        case Kind::Unexpected: return "Unexpected response: " + message;
        case Kind::Pandoc: return "Pandoc conversion failed: " + message;
    }
    // Reached only when kind holds a value outside the enumerators, because each of the seven
    // named kinds returns inside the switch.
    return message;
}

AppError into_app_error(const PublishError& error) { return AppError::other(error.to_string()); }

Client publish_http_client(std::chrono::seconds total_timeout) {
    return Client(http_client::ClientOptions{.total_timeout = total_timeout});
}

void request_header(Request& request, std::string_view name, std::string value) {
    request.headers.push_back({std::string(name), std::move(value)});
}

PublishOutcome<Response> send(const Client& client, Request request) {
    auto response = client.send(std::move(request));
    if (!response) return std::unexpected(PublishError::network(response.error().describe()));
    return std::move(*response);
}

PublishOutcome<Response> check_response(Response response) {
    // Both ends of 200..299 count as success, so 204 passes and 300 does not.
    if (response.status >= 200 && response.status <= 299) return response;
    std::string body = http_client::response_text(response);
    // Cutting by characters rather than bytes keeps a multi-byte UTF-8 sequence whole. The marker
    // is added only when something was dropped: a 900-character body keeps 800 characters and
    // gains the suffix.
    std::string cut = take_chars(body, 800);
    if (cut.size() < body.size()) cut += " \u2026(truncated)";
    // An empty body still gives a readable message, for example "HTTP 502".
    const std::string message = cut.empty() ? fmt::format("HTTP {}", response.status) : fmt::format("HTTP {}: {}", response.status, cut);
    if (response.status == 401 || response.status == 403) return std::unexpected(PublishError::auth(message));
    if (response.status == 429) return std::unexpected(PublishError::quota(message));
    // Platform keeps only the cut body, without the "HTTP n:" prefix, because to_string formats
    // the status itself.
    return std::unexpected(PublishError::platform(response.status, std::move(cut)));
}

PublishOutcome<Json> read_json_body(const Response& response) {
    // An error recorded while the body was read is reported before any attempt to parse.
    if (response.body_error) return std::unexpected(PublishError::unexpected("json: " + response.body_error->describe()));
    // Parsing with no callback and exceptions off returns a discarded value instead of throwing on
    // bad JSON.
    Json value = Json::parse(response.body, nullptr, false);
    if (value.is_discarded()) return std::unexpected(PublishError::unexpected("json: error decoding response body"));
    return value;
}

// Each pass steps over one lead byte and then any continuation bytes (10xxxxxx), so i always ends
// on a character boundary. For "héllo" with n=2, the loop stops after the two bytes of é and
// returns "hé", which is 3 bytes.
std::string take_chars(std::string_view text, size_t n) {
    size_t i = 0;
    for (size_t count = 0; i < text.size() && count < n; ++count) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return std::string(text.substr(0, i));
}

std::optional<std::string> string_at(const Json& value, const char* pointer) {
    const Json::json_pointer p(pointer);
    if (!value.contains(p)) return std::nullopt;
    const Json& v = value.at(p);
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

std::optional<uint64_t> id_at(const Json& value, const char* pointer) {
    const Json::json_pointer p(pointer);
    if (!value.contains(p)) return std::nullopt;
    const Json& v = value.at(p);
    // Only non-negative integers pass this check; negative numbers, fractions and strings give
    // nullopt.
    if (!v.is_number_unsigned()) return std::nullopt;
    return v.get<uint64_t>();
}

// dump(-1) writes no whitespace, and ensure_ascii=false keeps non-ASCII text as UTF-8. The replace
// handler substitutes U+FFFD for invalid UTF-8 instead of throwing.
std::string compact_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Both "a/" and "a//" become "a", and a string made only of slashes becomes empty.
std::string_view trim_trailing_slashes(std::string_view url) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return url;
}

}  // namespace quillory_lib::services::publish
