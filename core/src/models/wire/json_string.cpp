/*
 * Turns a text into a quoted JSON string literal, escaping only the quote, the backslash and
 * control bytes. `escaped_length` first checks that the text is UTF-8 and counts the exact output
 * size. `json_string` then fills a buffer of that size in one pass, copying unescaped runs whole
 * and scanning eight ASCII bytes at a time with `specials`. Text that is not UTF-8 is handed to
 * `to_compact` of a `Json` string instead.
 */
#include "models/wire/json_string.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "models/wire/wire.h"

namespace quillory_lib::models::wire {
namespace {

// Multiplying a byte by kOnes repeats it in all eight lanes; kHighs keeps each lane's top bit.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Bytes of an 8-byte word that JSON must escape: controls, the quote and the backslash.
// Bytes from 0x80 up never count, so UTF-8 sequences pass through untouched.
uint64_t specials(uint64_t w) {
    // XOR zeroes each lane equal to the quote or backslash; `(x - kOnes) & ~x` then sets the high
    // bit of a zero lane, and subtracting 0x20 borrows into the high bit of any lane below 0x20. A
    // nonzero result is only a filter: both callers recheck each byte with `escape_length`.
    const uint64_t quote = w ^ (kOnes * '"'), backslash = w ^ (kOnes * '\\');
    const uint64_t zero_quote = (quote - kOnes) & ~quote;
    const uint64_t zero_backslash = (backslash - kOnes) & ~backslash;
    const uint64_t control = (w - kOnes * 0x20) & ~w;
    return (zero_quote | zero_backslash | control) & kHighs;
}

size_t escape_length(uint8_t b) {
    switch (b) {
        case '"': case '\\': case '\b': case '\f': case '\n': case '\r': case '\t': return 2;
        default: return b < 0x20 ? 6 : 1;
    }
}

// The escaped length of `text`, or nothing when it is not UTF-8 (the well-formed
// sequences of the Unicode Standard, as the encoding service checks them).
std::optional<size_t> escaped_length(std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    // Two bytes for the quotes; each byte then adds its escape length minus one.
    size_t out = n + 2;
    // The unsigned wrap makes one comparison test lo <= b <= hi: with b = 0x7F and lo = 0x80, b -
    // lo wraps to 0xFF, which exceeds 0x3F.
    auto in = [](uint8_t b, uint8_t lo, uint8_t hi) { return static_cast<uint8_t>(b - lo) <= static_cast<uint8_t>(hi - lo); };
    size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (!(w & kHighs)) {
                if (specials(w)) {
                    for (size_t k = 0; k < 8; ++k) out += escape_length(p[i + k]) - 1;
                }
                i += 8;
                continue;
            }
        }
        const uint8_t b = p[i];
        if (b < 0x80) {
            out += escape_length(b) - 1;
            ++i;
        } else if (b >= 0xE1 && b <= 0xEC && i + 3 <= n) {  // most of the BMP, CJK included
            if (!in(p[i + 1], 0x80, 0xBF) || !in(p[i + 2], 0x80, 0xBF)) return std::nullopt;
            i += 3;
        } else if (b >= 0xC2 && b < 0xE0 && i + 2 <= n) {
            if (!in(p[i + 1], 0x80, 0xBF)) return std::nullopt;
            i += 2;
        } else if (b >= 0xE0 && b < 0xF0 && i + 3 <= n) {
            const uint8_t lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
            if (!in(p[i + 1], lo, hi) || !in(p[i + 2], 0x80, 0xBF)) return std::nullopt;
            i += 3;
        } else if (b >= 0xF0 && b < 0xF5 && i + 4 <= n) {
            const uint8_t lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
            if (!in(p[i + 1], lo, hi) || !in(p[i + 2], 0x80, 0xBF) || !in(p[i + 3], 0x80, 0xBF)) return std::nullopt;
            i += 4;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

char* put_escape(uint8_t b, char* w) {
    static constexpr char hex[] = "0123456789abcdef";
    *w++ = '\\';
    switch (b) {
        case '"': *w++ = '"'; break;
        case '\\': *w++ = '\\'; break;
        case '\b': *w++ = 'b'; break;
        case '\f': *w++ = 'f'; break;
        case '\n': *w++ = 'n'; break;
        case '\r': *w++ = 'r'; break;
        case '\t': *w++ = 't'; break;
        default:
            std::memcpy(w, "u00", 3);
            w[3] = hex[b >> 4];
            w[4] = hex[b & 15];
            w += 5;
    }
    return w;
}

}  // namespace

std::string json_string(std::string_view text) {
    const auto length = escaped_length(text);
    if (!length) return to_compact(Json(std::string(text)));
    std::string out;
    // The output is exactly the counted length, so each escape written here must match what
    // `escaped_length` counted.
    out.resize_and_overwrite(*length, [&](char* w, size_t) {
        char* const start = w;
        *w++ = '"';
        const auto* p = reinterpret_cast<const uint8_t*>(text.data());
        const size_t n = text.size();
        size_t run = 0;  // start of the bytes not yet copied
        for (size_t i = 0; i < n;) {
            if (i + 8 <= n) {
                uint64_t word;
                std::memcpy(&word, p + i, 8);
                // A flagged word is never skipped whole; the loop advances one byte and reloads
                // the word from the next position.
                if (!specials(word)) {
                    i += 8;
                    continue;
                }
            }
            if (escape_length(p[i]) == 1) {
                ++i;
                continue;
            }
            // The pending run is copied first, then the escape; the next run starts just past the
            // escaped byte.
            std::memcpy(w, p + run, i - run);
            w = put_escape(p[i], w + (i - run));
            run = ++i;
        }
        // The bytes after the last escape are flushed here.
        std::memcpy(w, p + run, n - run);
        w += n - run;
        *w++ = '"';
        return static_cast<size_t>(w - start);
    });
    return out;
}

}  // namespace quillory_lib::models::wire
