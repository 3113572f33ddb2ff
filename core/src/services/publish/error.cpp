#include "services/publish/error.h"

#include <fmt/format.h>

#include "services/encoding.h"

namespace quillory_lib::services::publish {

namespace {

// The charset parameter of a Content-Type, unquoted.
std::optional<std::string> charset_of(std::string_view content_type) {
    size_t pos = 0;
    while ((pos = content_type.find(';', pos)) != std::string_view::npos) {
        ++pos;
        std::string_view param = content_type.substr(pos);
        param = param.substr(0, param.find(';'));
        while (!param.empty() && (param.front() == ' ' || param.front() == '\t')) param.remove_prefix(1);
        const auto eq = param.find('=');
        if (eq == std::string_view::npos) continue;
        std::string name(param.substr(0, eq));
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (name != "charset") continue;
        std::string_view value = param.substr(eq + 1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

std::string body_text(const Response& response) {
    if (response.body_error) return {};
    if (auto ct = response.header("Content-Type")) {
        if (auto charset = charset_of(*ct)) {
            if (auto name = encoding::lookup_label(*charset); name && *name != "UTF-8") {
                if (auto decoded = encoding::decode(response.body, *name)) return std::move(decoded->text);
            }
        }
    }
    return encoding::decode_utf8(response.body).text;
}

}  // namespace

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
    if (response.status >= 200 && response.status <= 299) return response;
    std::string body = body_text(response);
    std::string cut = take_chars(body, 800);
    if (cut.size() < body.size()) cut += " \u2026(truncated)";
    const std::string message = cut.empty() ? fmt::format("HTTP {}", response.status) : fmt::format("HTTP {}: {}", response.status, cut);
    if (response.status == 401 || response.status == 403) return std::unexpected(PublishError::auth(message));
    if (response.status == 429) return std::unexpected(PublishError::quota(message));
    return std::unexpected(PublishError::platform(response.status, std::move(cut)));
}

PublishOutcome<Json> read_json_body(const Response& response) {
    if (response.body_error) return std::unexpected(PublishError::unexpected("json: " + response.body_error->describe()));
    Json value = Json::parse(response.body, nullptr, false);
    if (value.is_discarded()) return std::unexpected(PublishError::unexpected("json: error decoding response body"));
    return value;
}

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
    if (!v.is_number_unsigned()) return std::nullopt;
    return v.get<uint64_t>();
}

std::string compact_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string_view trim_trailing_slashes(std::string_view url) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return url;
}

}  // namespace quillory_lib::services::publish
