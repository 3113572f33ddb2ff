// The application protocol: answers the web view's requests for the front end's own
// files from the embedded asset set, with the content security policy on HTML pages.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/embedded_assets.h"

namespace quillory_lib::app_protocol {

struct Response {
    int status = 200;
    std::string content_type;
    std::string body;
    std::optional<std::string> csp;  // the "Content-Security-Policy" header, HTML only
};

// Placeholders a page may carry; each occurrence becomes a fresh random number.
inline constexpr std::string_view kScriptNoncePlaceholder = "__QUILLORY_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__QUILLORY_STYLE_NONCE__";

using NonceSource = std::function<uint64_t()>;

// Percent-decoding that never fails: a malformed escape stays as written and invalid
// UTF-8 is kept byte for byte.
std::string percent_decode(std::string_view text);

// The standard type of a file by its extension; "application/octet-stream" otherwise.
std::string content_type_for(std::string_view path);

// Completes `policy` with the nonces and hashes of a page.
std::string build_csp(std::string_view policy, const std::vector<std::string>& script_nonces,
                      const std::vector<std::string>& style_nonces,
                      const std::vector<embedded::HashEntry>& hashes);

// `path` is the request's path with any query and fragment still attached.
Response serve(const embedded::AssetSet& set, std::string_view policy, std::string_view path,
               const NonceSource& nonce);

}  // namespace quillory_lib::app_protocol
