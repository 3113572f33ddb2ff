/*
 * Checks, lowers, repairs, trims and locates errors in UTF-8 text, mostly by walking it one
 * character at a time with ICU's U8_NEXT and U8_PREV macros, which yield a negative code point for
 * a malformed sequence. The functions share no state and can be called in any order.
 */
#include "services/text.h"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace quillory_lib::services::text {

// Stops at the first sequence U8_NEXT rejects; empty text counts as valid.
bool is_valid_utf8(std::string_view s) {
    int32_t i = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

std::string unicode_lower(std::string_view s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    // Passing the root locale keeps the result the same whatever the process's default locale is.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string lossy_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    int32_t i = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    while (i < n) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, n, c);
        // Each malformed sequence, as long as U8_NEXT measures it, becomes one U+FFFD (these three
        // bytes); valid characters keep their original bytes.
        if (c < 0) out += "\xEF\xBF\xBD";
        else out.append(s.data() + start, static_cast<size_t>(i - start));
    }
    return out;
}

std::string trim_unicode_whitespace(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    int32_t begin = 0;
    while (begin < n) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(p, next, n, c);
        // A malformed sequence ends the trim just as a non-space character does.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    int32_t end = n;
    while (end > begin) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(p, 0, prev, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = prev;
    }
    return std::string(s.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

std::optional<std::string> utf8_error(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const size_t n = s.size();
    const auto cont = [&](size_t i) { return (p[i] & 0xC0) == 0x80; };
    size_t i = 0;
    while (i < n) {
        const uint8_t first = p[i];
        if (first < 0x80) {
            ++i;
            continue;
        }
        // Both messages read i by reference, so they name the byte where the current character
        // starts.
        const auto invalid = [&](int len) { return fmt::format("invalid utf-8 sequence of {} bytes from index {}", len, i); };
        const auto incomplete = [&] { return fmt::format("incomplete utf-8 byte sequence from index {}", i); };
        size_t width = 0;
        // Bytes 0x80 to 0xC1 and above 0xF4 can never start a character, so they fail alone as one
        // byte.
        if (first >= 0xC2 && first <= 0xDF) width = 2;
        else if (first >= 0xE0 && first <= 0xEF) width = 3;
        else if (first >= 0xF0 && first <= 0xF4) width = 4;
        else return invalid(1);
        if (i + 1 >= n) return incomplete();
        const uint8_t second = p[i + 1];
        bool second_ok = cont(i + 1);
        if (width == 3) {
            // Narrower second-byte ranges reject overlong forms (E0, F0), surrogates (ED) and code
            // points above U+10FFFF (F4). For example, "\xED\xA0\x80" fails at its second byte and
            // is reported as 1 byte.
            second_ok = (first == 0xE0) ? (second >= 0xA0 && second <= 0xBF)
                        : (first == 0xED) ? (second >= 0x80 && second <= 0x9F)
                                          : second_ok;
        } else if (width == 4) {
            second_ok = (first == 0xF0) ? (second >= 0x90 && second <= 0xBF)
                        : (first == 0xF4) ? (second >= 0x80 && second <= 0x8F)
                                          : second_ok;
        }
        if (!second_ok) return invalid(1);
        for (size_t k = 2; k < width; ++k) {
            if (i + k >= n) return incomplete();
            // k counts the bytes accepted so far: "\xE2\x82A" gives a sequence of 2 bytes from
            // index i.
            if (!cont(i + k)) return invalid(static_cast<int>(k));
        }
        i += width;
    }
    return std::nullopt;
}

}  // namespace quillory_lib::services::text
