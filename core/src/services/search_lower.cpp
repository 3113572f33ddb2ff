#include "services/search_lower.h"

#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>

namespace quillory_lib::services::search_lower {
namespace {

constexpr char32_t kCapitalIWithDot = 0x130;

size_t utf8_length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

void append_utf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one strict UTF-8 sequence at p[0..n); 0 bytes used when it is invalid
// (overlong forms, surrogates and values past U+10FFFF included).
size_t decode(const uint8_t* p, size_t n, char32_t& cp) {
    const uint8_t b0 = p[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    auto cont = [&](size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!cont(1)) return 0;
        cp = (char32_t{b0} & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (b0 == 0xE0 && p[1] < 0xA0) return 0;
        if (b0 == 0xED && p[1] > 0x9F) return 0;
        cp = (char32_t{b0} & 0x0F) << 12 | char32_t{p[1] & 0x3Fu} << 6 | (p[2] & 0x3F);
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (b0 == 0xF0 && p[1] < 0x90) return 0;
        if (b0 == 0xF4 && p[1] > 0x8F) return 0;
        cp = (char32_t{b0} & 0x07) << 18 | char32_t{p[1] & 0x3Fu} << 12 | char32_t{p[2] & 0x3Fu} << 6 | (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

}  // namespace

void append_lower(char32_t cp, std::string& out) {
    // The only unconditional full mapping that differs from the simple one.
    if (cp == kCapitalIWithDot) {
        out += "i\xCC\x87";
        return;
    }
    append_utf8(static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))), out);
}

LoweredText lower_text(std::string_view text, std::string& out) {
    LoweredText result;
    out.clear();
    out.reserve(text.size() + 16);
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time: add 0x20 to the bytes in 'A'..'Z'.
        size_t run = i;
        while (run + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, p + run, 8);
            if (w & 0x8080808080808080ull) break;
            const uint64_t above_a = w + 0x3F3F3F3F3F3F3F3Full;  // high bit set from 'A' up
            const uint64_t above_z = w + 0x2525252525252525ull;  // high bit set from '[' up
            w |= ((above_a ^ above_z) & 0x8080808080808080ull) >> 2;
            const size_t at = out.size();
            out.resize(at + 8);
            std::memcpy(out.data() + at, &w, 8);
            run += 8;
        }
        i = run;
        if (i >= n) break;
        if (p[i] < 0x80) {
            const uint8_t b = p[i];
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
            ++i;
            continue;
        }
        char32_t cp;
        const size_t len = decode(p + i, n - i, cp);
        if (len == 0) {
            result.valid = false;
            return result;
        }
        const char32_t simple = static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp)));
        if (simple == cp && cp != kCapitalIWithDot) {
            out.append(text.data() + i, len);
        } else {
            const size_t before = out.size();
            append_lower(cp, out);
            if (cp == kCapitalIWithDot || out.size() - before != len || utf8_length(simple) != len) result.same_offsets = false;
        }
        i += len;
    }
    return result;
}

std::string lower(std::string_view text) {
    std::string out;
    (void)lower_text(text, out);
    return out;
}

}  // namespace quillory_lib::services::search_lower
