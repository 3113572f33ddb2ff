// The statistics' own word count. It differs from the editor's count on purpose: only
// TAB, LF, CR and SPACE separate words, and every CJK character is a word by itself.
#include <cstdint>
#include <string_view>

#include "services/writing_stats/writing_stats.h"

namespace quillory_lib::services::writing_stats {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

constexpr Range kCjkRanges[] = {
    {0x4E00, 0x9FFF},    // CJK Unified Ideographs
    {0x3400, 0x4DBF},    // Extension A
    {0xF900, 0xFAFF},    // Compatibility Ideographs
    {0x3000, 0x303F},    // CJK Symbols and Punctuation
    {0xFF00, 0xFFEF},    // Halfwidth and Fullwidth Forms
    {0x20000, 0x2A6DF},  // Extension B
    {0x2A700, 0x2B73F},  // Extension C
    {0x2B740, 0x2B81F},  // Extension D
    {0x2B820, 0x2CEAF},  // Extension E
    {0x2CEB0, 0x2EBEF},  // Extension F
    {0x30000, 0x3134F},  // Extension G
};

bool is_cjk(char32_t c) {
    for (const Range& r : kCjkRanges)
        if (c >= r.first && c <= r.last) return true;
    return false;
}

bool is_separator(char32_t c) { return c == U'\t' || c == U'\n' || c == U'\r' || c == U' '; }

// The Unicode White_Space property; only the blank test uses it.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one scalar value at `i` and moves past it. The texts come from UTF-8 checked
// reads; a stray byte still reads as one non-separator character.
char32_t next_char(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int len = 1;
    char32_t c = b0;
    if (b0 >= 0xF0 && b0 <= 0xF4) len = 4, c = b0 & 0x07;
    else if (b0 >= 0xE0) len = 3, c = b0 & 0x0F;
    else if (b0 >= 0xC2 && b0 < 0xE0) len = 2, c = b0 & 0x1F;
    if (len == 1 || i + static_cast<size_t>(len) > s.size()) {
        ++i;
        return b0 < 0x80 ? c : 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    i += static_cast<size_t>(len);
    return c;
}

bool is_blank(std::string_view text) {
    for (size_t i = 0; i < text.size();)
        if (!is_white_space(next_char(text, i))) return false;
    return true;
}

}  // namespace

uint64_t count_text_words(std::string_view text) {
    if (is_blank(text)) return 0;
    uint64_t count = 0;
    bool in_word = false;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = next_char(text, i);
        if (is_separator(c)) {
            if (in_word) ++count;
            in_word = false;
        } else if (is_cjk(c)) {
            if (in_word) ++count;
            ++count;
            in_word = false;
        } else {
            in_word = true;
        }
    }
    if (in_word) ++count;
    return count;
}

}  // namespace quillory_lib::services::writing_stats
