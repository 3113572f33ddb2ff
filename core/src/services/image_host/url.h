// The part of the WHATWG URL parser that storage endpoints need: scheme, host, port
// with the scheme's default dropped, path with dot segments resolved and the path
// percent-encode set applied, query. A text without a scheme is a relative URL
// without a base and fails; a non-special scheme without "//" has no host. International
// domain names and IPv4 number forms other than dotted decimal are refused.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quillory_lib::services::image_host::url {

struct Url {
    std::string scheme;
    std::optional<std::string> host;  // IPv6 in brackets
    std::optional<uint16_t> port;     // only when not the scheme's default
    std::string path;                 // always begins with "/" for special schemes
    std::optional<std::string> query;

    std::string host_with_port() const;
    std::string origin() const;  // scheme "://" host [":" port]
    std::string href() const;
};

std::expected<Url, std::string> parse(std::string_view input);

// "%XX" sequences turned into their bytes; a "%" not followed by two hex digits stays.
std::string percent_decode(std::string_view text);

}  // namespace quillory_lib::services::image_host::url
