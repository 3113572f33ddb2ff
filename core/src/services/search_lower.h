// Lower-casing for project search, one character at a time with the full Unicode
// mapping and no context rule (a capital sigma is always the medial small sigma), so a
// query and a line are lowered alike whatever surrounds a character. The whole-text
// form runs over every byte of a project on each search, hence its ASCII fast path.
#pragma once

#include <string>
#include <string_view>

namespace quillory_lib::services::search_lower {

// Appends the full lower-case mapping of `cp` (one to three code points) as UTF-8.
void append_lower(char32_t cp, std::string& out);

// Lowered text, or nothing for text that is not valid UTF-8.
struct LoweredText {
    bool valid = true;
    // Every character lowered to exactly one character of the same UTF-8 length, so byte
    // offsets and character boundaries of the lowered text are those of the original.
    bool same_offsets = true;
};
LoweredText lower_text(std::string_view text, std::string& out);

// What lowering would do to a text, found without lowering it.
struct TextScan {
    bool valid = true;
    // Every non-ASCII character is its own lower case: lowering changes only the ASCII
    // capitals, byte for byte.
    bool ascii_folding_only = true;
};
TextScan scan_text(std::string_view text);

// Lowers `text`, which must be valid UTF-8.
std::string lower(std::string_view text);

}  // namespace quillory_lib::services::search_lower
