/*
 * Lowercases valid UTF-8 text for search, one character at a time. `lower` decodes each character,
 * and `append_lower` writes its full lower-case form through `put_lower`. That form is ICU's
 * simple mapping, except that U+0130 becomes i followed by a combining dot above. Text that is not
 * valid UTF-8 gives an empty string.
 */
#include "services/search_lower.h"

#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>

#include "services/encoding.h"

namespace quillory_lib::services::search_lower {
namespace {

constexpr char32_t kCapitalIWithDot = 0x130;

// Writes `cp` at `w` as one to four UTF-8 bytes and answers the position just past them.
char* put_utf8(char32_t cp, char* w) {
    if (cp < 0x80) {
        *w++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *w++ = static_cast<char>(0xC0 | (cp >> 6));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *w++ = static_cast<char>(0xE0 | (cp >> 12));
        *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *w++ = static_cast<char>(0xF0 | (cp >> 18));
        *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return w;
}

// Full lower case of `cp` written at `w` (at most 3 bytes more than `cp` takes).
char* put_lower(char32_t cp, char* w) {
    // The only unconditional full mapping that differs from the simple one.
    if (cp == kCapitalIWithDot) {
        std::memcpy(w, "i\xCC\x87", 3);
        return w + 3;
    }
    return put_utf8(static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))), w);
}

}  // namespace

void append_lower(char32_t cp, std::string& out) {
    // Eight bytes cover the longest output: four for any code point, three for U+0130.
    char buf[8];
    out.append(buf, static_cast<size_t>(put_lower(cp, buf) - buf));
}

std::string lower(std::string_view text) {
    std::string out;
    if (!encoding::is_valid_utf8(text)) return out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t i = 0; i < text.size();) {
        // The lead byte alone gives the length because validity was checked above: for example,
        // 0xE2 gives 3.
        const size_t len = p[i] < 0x80 ? 1 : p[i] >= 0xF0 ? 4 : p[i] >= 0xE0 ? 3 : 2;
        // For len 3, 0x7F >> 3 = 0x0F keeps the lead byte's four payload bits.
        char32_t cp = len == 1 ? p[i] : p[i] & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) cp = cp << 6 | (p[i + k] & 0x3F);
        append_lower(cp, out);
        i += len;
    }
    return out;
}

}  // namespace quillory_lib::services::search_lower
