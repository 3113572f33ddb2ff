// Lower-casing for project search, one character at a time with the full Unicode
// mapping and no context rule (a capital sigma is always the medial small sigma), so a
// query and a line are lowered alike whatever surrounds a character.
#pragma once

#include <string>
#include <string_view>

namespace quillory_lib::services::search_lower {

// Appends the full lower-case mapping of `cp` (one to three code points) as UTF-8.
void append_lower(char32_t cp, std::string& out);

// Lowers `text`; empty when it is not valid UTF-8.
std::string lower(std::string_view text);

}  // namespace quillory_lib::services::search_lower
