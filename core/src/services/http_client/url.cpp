// The checks a request passes before libcurl sees it: the URL (libcurl would guess a
// scheme for "example.com" and send credentials in clear to it), header values
// (libcurl sends CR/LF as given, which splits the request), media types, and the form
// encoding of query values.
#include <cctype>

#include <fmt/format.h>

#include "services/http_client/http_client.h"

namespace quillory_lib::services::http_client {

namespace {

// The HTTP tchar set: ASCII letters and digits plus fifteen punctuation marks. Separators such as
// '(', ',', '/', ':', ';', '=', '"' and space are refused.
bool is_tchar(unsigned char c) {
    if (std::isalnum(c)) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '.': case '^': case '_': case '`': case '|': case '~':
            return true;
        default:
            return false;
    }
}

// An empty string is never a token, so an empty method or header name is refused.
bool is_token(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!is_tchar(c)) return false;
    return true;
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Bytes of a path or query that are sent percent-encoded.
bool needs_encoding(unsigned char c) {
    return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' || c == '}' || c >= 0x80;
}

void append_pct(std::string& out, unsigned char c) { out += fmt::format("%{:02X}", c); }

bool valid_host_char(unsigned char c) {
    if (c >= 0x80) return true;  // an international name, converted by libcurl
    if (std::isalnum(c)) return true;
    return c == '.' || c == '-' || c == '_' || c == '~';
}

// A bracketed host is only checked for hex digits, ':' and '.', so "[::1]" passes while "[]" and
// "[::1" are refused. It is not parsed further.
std::expected<void, std::string> check_host(std::string_view host) {
    if (host.empty()) return std::unexpected(std::string("empty host"));
    if (host.front() == '[') {
        if (host.back() != ']' || host.size() < 3) return std::unexpected(std::string("invalid IPv6 address"));
        for (unsigned char c : host.substr(1, host.size() - 2))
            if (!std::isxdigit(c) && c != ':' && c != '.') return std::unexpected(std::string("invalid IPv6 address"));
        return {};
    }
    for (unsigned char c : host)
        if (!valid_host_char(c)) return std::unexpected(std::string("invalid host character"));
    return {};
}

}  // namespace

// CR and LF are refused with the other controls, because a value holding them would start a new
// header line. TAB is the one control allowed.
bool is_valid_header_value(std::string_view value) {
    for (unsigned char c : value)
        if (c == 0x7f || (c < 0x20 && c != '\t')) return false;
    return true;
}

bool is_valid_header_name(std::string_view name) { return is_token(name); }
bool is_valid_method(std::string_view method) { return is_token(method); }

// Example: "a b&c" becomes "a+b%26c".
std::string form_urlencode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') out += static_cast<char>(c);
        else if (c == ' ') out += '+';
        else append_pct(out, c);
    }
    return out;
}

// Works on bytes, with no unquoting or case folding: "text/plain; charset=utf-8" gives type
// "text", subtype "plain" and one parameter charset=utf-8.
std::expected<void, std::string> check_media_type(std::string_view text) {
    const auto slash = text.find('/');
    const auto semi = text.find(';');
    const std::string_view essence = text.substr(0, semi);
    // A slash found only inside the parameters counts as missing, as in "text; a=b/c".
    if (slash == std::string_view::npos || slash > semi)
        return std::unexpected(std::string("a slash (/) was missing between the type and subtype"));
    const std::string_view type = essence.substr(0, slash);
    std::string_view subtype = essence.substr(slash + 1);
    while (!subtype.empty() && subtype.back() == ' ') subtype.remove_suffix(1);
    if (!is_token(type)) return std::unexpected(std::string("an invalid token was found in the type"));
    if (!is_token(subtype)) return std::unexpected(std::string("an invalid token was found in the subtype"));
    std::string_view rest = semi == std::string_view::npos ? std::string_view{} : text.substr(semi + 1);
    // Each pass trims spaces around one parameter and splits it at its first '='. A trailing ';'
    // ends the loop, but an empty parameter between two ';' has no '=' and is refused.
    while (!rest.empty()) {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        const auto end = rest.find(';');
        std::string_view param = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        while (!param.empty() && param.back() == ' ') param.remove_suffix(1);
        const auto eq = param.find('=');
        if (eq == std::string_view::npos) return std::unexpected(std::string("a parameter has no value"));
        const std::string_view name = param.substr(0, eq), value = param.substr(eq + 1);
        if (!is_token(name)) return std::unexpected(std::string("an invalid token was found in a parameter name"));
        // A value in double quotes skips the token check, so it may hold spaces or '/', but it
        // must still pass the control-character check below.
        const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
        if (!quoted && !is_token(value)) return std::unexpected(std::string("an invalid token was found in a parameter value"));
        if (!is_valid_header_value(value)) return std::unexpected(std::string("a parameter value holds a control character"));
    }
    return {};
}

std::expected<std::string, std::string> normalize_url(std::string_view url) {
    // Surrounding spaces and controls are dropped, as browsers do; inner ones refuse.
    while (!url.empty() && (static_cast<unsigned char>(url.front()) <= 0x20)) url.remove_prefix(1);
    while (!url.empty() && (static_cast<unsigned char>(url.back()) <= 0x20)) url.remove_suffix(1);
    for (unsigned char c : url)
        if (is_control(c)) return std::unexpected(std::string("control character in URL"));

    // The first ':' ends the scheme, so "example.com" is refused as relative and "example.com:80"
    // as an unsupported scheme.
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return std::unexpected(std::string("relative URL without a base"));
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return std::unexpected(fmt::format("unsupported URL scheme"));
    std::string_view rest = url.substr(colon + 1);
    if (!rest.starts_with("//")) return std::unexpected(std::string("URL has no authority"));
    rest.remove_prefix(2);

    // The authority ends at the first '/', '?', '#' or backslash. A backslash there is refused
    // rather than read as a path separator.
    const auto auth_end = rest.find_first_of("/?#\\");
    if (auth_end != std::string_view::npos && rest[auth_end] == '\\')
        return std::unexpected(std::string("backslash in URL authority"));
    std::string_view authority = rest.substr(0, auth_end);
    std::string_view tail = auth_end == std::string_view::npos ? std::string_view{} : rest.substr(auth_end);

    std::string_view userinfo;
    // The last '@' splits off the credentials, so "u@x@host" keeps "u@x@" (with its '@') as
    // userinfo and "host" as the host. The credentials are copied unchanged into the result.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        userinfo = authority.substr(0, at + 1);
        authority.remove_prefix(at + 1);
    }
    for (unsigned char c : userinfo)
        if (c == ' ' || c >= 0x80) return std::unexpected(std::string("invalid character in URL credentials"));
    std::string_view host = authority, port;
    const auto port_colon = authority.rfind(':');
    // A ':' inside IPv6 brackets is not a port separator. In "[::1]:8080" the last ':' follows the
    // last ']', giving port 8080, while "[::1]" has no port. An empty port, as in "host:", passes
    // and is left out of the result.
    if (port_colon != std::string_view::npos && (authority.front() != '[' || port_colon > authority.rfind(']'))) {
        host = authority.substr(0, port_colon);
        port = authority.substr(port_colon + 1);
        for (unsigned char c : port)
            if (!std::isdigit(c)) return std::unexpected(std::string("invalid port number"));
        // The length test runs first, so std::stoul never sees more than five digits. "65536" is
        // refused, and "00080" is accepted and kept as written.
        if (port.size() > 5 || (!port.empty() && std::stoul(std::string(port)) > 65535))
            return std::unexpected(std::string("invalid port number"));
    }
    if (auto ok = check_host(host); !ok) return std::unexpected(ok.error());

    std::string out = scheme + "://";
    out += userinfo;
    // Only ASCII letters are lower-cased; bytes from 0x80 up are kept as they are.
    for (unsigned char c : host) out += static_cast<char>(c < 0x80 ? std::tolower(c) : c);
    if (!port.empty()) {
        out += ':';
        out += port;
    }
    if (const auto hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);
    if (tail.empty() || tail.front() == '?') out += '/';
    // Only the bytes that `needs_encoding` names are escaped. An existing "%20" is kept, so "/a
    // b%20" gives "/a%20b%20".
    for (unsigned char c : tail) {
        if (needs_encoding(c)) append_pct(out, c);
        else out += static_cast<char>(c);
    }
    return out;
}

}  // namespace quillory_lib::services::http_client
