// Small Unicode helpers shared across services.
#pragma once

#include <string>
#include <string_view>

namespace quillory_lib::services::text {

bool is_valid_utf8(std::string_view s);
// Full Unicode lower case (root locale) of UTF-8 text.
std::string unicode_lower(std::string_view s);
// Invalid sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view s);

}  // namespace quillory_lib::services::text
