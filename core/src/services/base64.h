// Standard base64 (RFC 4648 alphabet with "=" padding): one-line encoding, and strict
// decoding that accepts only what that encoder writes and says why it refuses the rest.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quillory_lib::services::base64 {

std::string encode(std::string_view bytes);

// The bytes, or the reason: "Invalid symbol {byte}, offset {pos}.", "Invalid input
// length: {len}", "Invalid last symbol {byte}, offset {pos}." or "Invalid padding".
std::expected<std::string, std::string> decode_strict(std::string_view text);

}  // namespace quillory_lib::services::base64
