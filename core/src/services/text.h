// Small Unicode helpers shared across services.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillory_lib::services::text {

bool is_valid_utf8(std::string_view s);
// Full Unicode lower case (root locale) of UTF-8 text.
std::string unicode_lower(std::string_view s);
// Invalid sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view s);
// Valid UTF-8 trimmed of Unicode White_Space at both ends.
std::string trim_unicode_whitespace(std::string_view s);
// Where text stops being UTF-8: nothing when it is valid, else "invalid utf-8 sequence
// of {n} bytes from index {i}" (n the bytes that cannot start or continue a character,
// counted as a strict decoder counts them) or "incomplete utf-8 byte sequence from
// index {i}" when the text ends inside a character.
std::optional<std::string> utf8_error(std::string_view s);

}  // namespace quillory_lib::services::text
