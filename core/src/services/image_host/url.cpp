/*
 * Parses absolute URLs into scheme, host, optional port, path and query, and rebuilds them as
 * text. parse strips surrounding controls, reads the scheme, splits the authority into host and
 * port, and escapes the query. It then either keeps an opaque path or resolves dot segments in a
 * hierarchical one. The fragment is dropped. Schemes with a default port, plus "file", are
 * special: they always take an authority, treat a backslash like '/', and refuse an empty host.
 */
#include "services/image_host/url.h"

#include <cstdint>
#include <vector>

#include <fmt/format.h>

namespace quillory_lib::services::image_host::url {

namespace {

bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Schemes absent here have no default port, so any explicit port they carry is kept.
std::optional<uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}
bool is_special(std::string_view scheme) { return default_port(scheme).has_value() || scheme == "file"; }

// Bytes escaped in hierarchical path segments. '%' is not among them, so existing escapes pass
// through unchanged.
bool in_path_set(unsigned char c) {
    return c < 0x20 || c > 0x7e || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' ||
           c == '{' || c == '}';
}
// The query set. The single quote is escaped only for special schemes.
bool in_query_set(unsigned char c, bool special) {
    return c < 0x20 || c > 0x7e || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || (special && c == '\'');
}

// Checked after decoding, so "%25" in a host is refused as '%'. Any other C0 control is refused by
// the default case.
bool forbidden_domain(unsigned char c) {
    switch (c) {
        case 0: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>': case '?':
        case '@': case '[': case '\\': case ']': case '^': case '|': case '%': case 0x7f:
            return true;
        default:
            return c < 0x20;
    }
}

bool dot_segment(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
// The escape compares case-insensitively, so ".%2E" and "%2e%2E" both count as "..".
bool double_dot(std::string_view s) {
    if (s == "..") return true;
    std::string l;
    for (char c : s) l += lower(c);
    return l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// An empty host is an error only for special schemes. A bracketed host is limited to hex digits,
// ':' and '.' and is lowered, with no further IPv6 checks. Any other host is percent-decoded,
// limited to ASCII and lowered.
std::expected<std::string, std::string> parse_host(std::string_view text, bool special) {
    if (text.empty()) return special ? std::unexpected(std::string("empty host")) : std::expected<std::string, std::string>("");
    if (text.front() == '[') {
        if (text.back() != ']') return std::unexpected(std::string("invalid IPv6 address"));
        std::string out = "[";
        for (char c : text.substr(1, text.size() - 2)) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
                return std::unexpected(std::string("invalid IPv6 address"));
            out += lower(c);
        }
        return out + "]";
    }
    const std::string decoded = percent_decode(text);
    std::string out;
    for (unsigned char c : decoded) {
        if (c >= 0x80) return std::unexpected(std::string("international domain names are not supported"));
        if (forbidden_domain(c)) return std::unexpected(std::string("invalid domain character"));
        out += lower(static_cast<char>(c));
    }
    return out;
}

}  // namespace

// Each '%' followed by two hex digits becomes that byte, so "a%20b" gives "a b". A '%' followed by
// non-hex, as in "%zz", is copied unchanged.
std::string percent_decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Url::host_with_port() const {
    std::string out = host.value_or("");
    if (port) out += fmt::format(":{}", *port);
    return out;
}

std::string Url::origin() const { return scheme + "://" + host_with_port(); }

// A URL with no host, such as an opaque "mailto:x", is rebuilt without "//".
std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) out += "//" + host_with_port();
    out += path;
    if (query) out += "?" + *query;
    return out;
}

std::expected<Url, std::string> parse(std::string_view raw) {
    // Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
    while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
    while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
    std::string input;
    for (char c : raw)
        if (c != '\t' && c != '\n' && c != '\r') input += c;

    Url url;
    size_t pos = 0;
    // The text must start with a letter, and the scheme runs over letters, digits, '+', '-' and
    // '.' up to a ':'. So "/path" or a bare "example" fails here.
    if (input.empty() || !is_alpha(input[0])) return std::unexpected(std::string("relative URL without a base"));
    while (pos < input.size() && (is_alpha(input[pos]) || is_digit(input[pos]) || input[pos] == '+' || input[pos] == '-' ||
                                  input[pos] == '.'))
        ++pos;
    if (pos >= input.size() || input[pos] != ':') return std::unexpected(std::string("relative URL without a base"));
    for (char c : std::string_view(input).substr(0, pos)) url.scheme += lower(c);
    ++pos;
    const bool special = is_special(url.scheme);
    auto is_sep = [&](char c) { return c == '/' || (special && c == '\\'); };

    std::string_view rest = std::string_view(input).substr(pos);
    const bool has_authority = special || (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/');
    if (has_authority) {
        while (!rest.empty() && is_sep(rest.front())) rest.remove_prefix(1);
        size_t end = 0;
        while (end < rest.size() && !is_sep(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
        std::string_view authority = rest.substr(0, end);
        rest.remove_prefix(end);
        // User name and password are dropped: everything up to the last '@' is cut.
        if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
        std::string_view host_text = authority;
        std::optional<std::string_view> port_text;
        const auto close = authority.rfind(']');
        const auto colon = authority.rfind(':');
        // The port is split at the last ':' only if it lies after any ']', so the colons of
        // "[::1]:8080" stay in the host.
        if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
            host_text = authority.substr(0, colon);
            port_text = authority.substr(colon + 1);
        }
        auto host = parse_host(host_text, special);
        if (!host) return std::unexpected(host.error());
        url.host = *host;
        // An empty port, as in "h:", leaves no port. The bound is checked after each digit, so
        // "65536" fails before the cast.
        if (port_text && !port_text->empty()) {
            uint32_t value = 0;
            for (char c : *port_text) {
                if (!is_digit(c)) return std::unexpected(std::string("invalid port number"));
                value = value * 10 + static_cast<uint32_t>(c - '0');
                if (value > 65535) return std::unexpected(std::string("invalid port number"));
            }
            if (default_port(url.scheme) != value) url.port = static_cast<uint16_t>(value);
        }
    }

    size_t path_end = 0;
    while (path_end < rest.size() && rest[path_end] != '?' && rest[path_end] != '#') ++path_end;
    std::string_view path_text = rest.substr(0, path_end);
    rest.remove_prefix(path_end);
    // The query ends at '#', and the fragment is never stored.
    if (!rest.empty() && rest.front() == '?') {
        rest.remove_prefix(1);
        const auto hash = rest.find('#');
        std::string query;
        for (unsigned char c : rest.substr(0, hash)) {
            if (in_query_set(c, special)) query += fmt::format("%{:02X}", c);
            else query += static_cast<char>(c);
        }
        url.query = std::move(query);
    }

    if (!url.host) {  // an opaque path: kept as written, controls and non-ASCII escaped
        for (unsigned char c : path_text) {
            if (c < 0x20 || c > 0x7e) url.path += fmt::format("%{:02X}", c);
            else url.path += static_cast<char>(c);
        }
        return url;
    }
    // Segments split on separators. ".." removes the previous segment and "." is skipped, so
    // "/a/./b/../c" becomes "/a/c".
    std::vector<std::string> segments;
    if (!path_text.empty() && is_sep(path_text.front())) path_text.remove_prefix(1);
    bool trailing = true;
    size_t start = 0;
    while (start <= path_text.size()) {
        size_t end = start;
        while (end < path_text.size() && !is_sep(path_text[end])) ++end;
        const std::string_view seg = path_text.substr(start, end - start);
        const bool last = end >= path_text.size();
        if (double_dot(seg)) {
            if (!segments.empty()) segments.pop_back();
            trailing = true;
        } else if (dot_segment(seg)) {
            trailing = true;
        } else {
            std::string encoded;
            for (unsigned char c : seg) {
                if (in_path_set(c)) encoded += fmt::format("%{:02X}", c);
                else encoded += static_cast<char>(c);
            }
            segments.push_back(std::move(encoded));
            trailing = false;
        }
        if (last) break;
        start = end + 1;
    }
    // A path ending in a dot segment keeps a trailing slash: "/a/.." gives "/" and "/a/b/." gives
    // "/a/b/".
    if (trailing && (segments.empty() || !segments.back().empty())) segments.emplace_back();
    if (path_text.empty() && segments.size() == 1 && segments[0].empty()) segments = {""};
    for (const auto& seg : segments) url.path += "/" + seg;
    if (segments.empty()) url.path = "/";
    return url;
}

}  // namespace quillory_lib::services::image_host::url
