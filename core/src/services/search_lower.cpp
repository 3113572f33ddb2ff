#include "services/search_lower.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>

namespace quillory_lib::services::search_lower {
namespace {

constexpr char32_t kCapitalIWithDot = 0x130;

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

// One bit per BMP code point: set when the character is its own full lower case. Looked
// up per character of every searched file, where asking ICU each time would dominate.
class SelfLowerTable {
public:
    SelfLowerTable() {
        for (char32_t cp = 0; cp < 0x10000; ++cp) {
            if (cp != kCapitalIWithDot && static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))) == cp)
                bits_[cp >> 6] |= uint64_t{1} << (cp & 63);
        }
    }
    bool test(char32_t cp) const {
        if (cp < 0x10000) return (bits_[cp >> 6] >> (cp & 63)) & 1;
        return static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))) == cp;
    }

private:
    std::array<uint64_t, 0x10000 / 64> bits_{};
};

const SelfLowerTable& self_lower() {
    static const SelfLowerTable table;
    return table;
}

// Lead bytes of two- and three-byte sequences whose every character is its own lower
// case (most of CJK, for one): scanning need only check such a sequence's form.
class SelfLowerLeads {
public:
    SelfLowerLeads() {
        const SelfLowerTable& table = self_lower();
        auto all_self = [&](char32_t first, char32_t last) {
            for (char32_t cp = first; cp <= last; ++cp) {
                if ((cp < 0xD800 || cp > 0xDFFF) && !table.test(cp)) return false;
            }
            return true;
        };
        for (unsigned lead = 0xC2; lead <= 0xDF; ++lead) {
            const char32_t first = (lead & 0x1F) << 6;
            self_[lead] = all_self(first, first + 0x3F);
        }
        for (unsigned lead = 0xE0; lead <= 0xEF; ++lead) {
            const char32_t first = (lead & 0x0F) << 12;
            self_[lead] = all_self(std::max<char32_t>(first, 0x800), first + 0xFFF);
        }
    }
    bool test(uint8_t lead) const { return self_[lead]; }

private:
    std::array<bool, 256> self_{};
};

const SelfLowerLeads& self_lower_leads() {
    static const SelfLowerLeads leads;
    return leads;
}

bool ascii_block(const uint8_t* p) {
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    return ((a | b) & 0x8080808080808080ull) == 0;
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
    char buf[8];
    out.append(buf, static_cast<size_t>(put_lower(cp, buf) - buf));
}

TextScan scan_text(std::string_view text) {
    TextScan result;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    const SelfLowerTable& table = self_lower();
    const SelfLowerLeads& leads = self_lower_leads();
    size_t i = 0;
    while (i < n) {
        const uint8_t b0 = p[i];
        if (b0 < 0x80) {
            while (i + 16 <= n && ascii_block(p + i)) i += 16;
            while (i < n && p[i] < 0x80) ++i;
            continue;
        }
        // The common non-ASCII case: only the sequence's form needs checking.
        if (b0 >= 0xE0 && b0 <= 0xEF && i + 3 <= n && leads.test(b0)) {
            const uint8_t b1 = p[i + 1], b2 = p[i + 2];
            if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80 || (b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 > 0x9F))
                return {false, false};
            i += 3;
            continue;
        }
        char32_t cp;
        const size_t len = decode(p + i, n - i, cp);
        if (len == 0) return {false, false};
        if (result.ascii_folding_only && !table.test(cp)) result.ascii_folding_only = false;
        i += len;
    }
    return result;
}

LoweredText lower_text(std::string_view text, std::string& out) {
    LoweredText result;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    // A character's lower case takes at most half as many bytes again as the character.
    out.resize(n + n / 2 + 16);
    char* w = out.data();
    const SelfLowerTable& table = self_lower();
    size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time: add 0x20 to the bytes in 'A'..'Z'.
        while (i + 8 <= n) {
            uint64_t v;
            std::memcpy(&v, p + i, 8);
            if (v & 0x8080808080808080ull) break;
            const uint64_t from_a = v + 0x3F3F3F3F3F3F3F3Full;  // high bit set from 'A' up
            const uint64_t from_z = v + 0x2525252525252525ull;  // high bit set from '[' up
            v |= ((from_a ^ from_z) & 0x8080808080808080ull) >> 2;
            std::memcpy(w, &v, 8);
            w += 8;
            i += 8;
        }
        if (i >= n) break;
        if (p[i] < 0x80) {
            const uint8_t b = p[i++];
            *w++ = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
            continue;
        }
        char32_t cp;
        const size_t len = decode(p + i, n - i, cp);
        if (len == 0) {
            out.clear();
            return {false, false};
        }
        if (table.test(cp)) {
            std::memcpy(w, p + i, len);
            w += len;
        } else {
            char* start = w;
            w = put_lower(cp, w);
            // Apart from the dotted capital I, a lower case is one character: offsets hold
            // while it keeps the length.
            if (cp == kCapitalIWithDot || static_cast<size_t>(w - start) != len) result.same_offsets = false;
        }
        i += len;
    }
    out.resize(static_cast<size_t>(w - out.data()));
    return result;
}

std::string lower(std::string_view text) {
    std::string out;
    (void)lower_text(text, out);
    return out;
}

}  // namespace quillory_lib::services::search_lower
