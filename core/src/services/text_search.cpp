#include "services/text_search.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "services/search_lower.h"

namespace quillory_lib::services::text_search {
namespace {

char32_t decode_at(std::string_view s, size_t i, size_t& len) {
    const auto b0 = static_cast<uint8_t>(s[i]);
    if (b0 < 0x80) {
        len = 1;
        return b0;
    }
    len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    char32_t cp = b0 & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    return cp;
}

// One line: lower each character, remembering for each lowered byte the offset of the
// character it came from, then map each hit back through that table.
bool search_line(std::string_view line, size_t line_number, std::string_view q, std::string& lowered,
                 std::vector<size_t>& map, const HitSink& sink) {
    lowered.clear();
    map.clear();
    for (size_t b = 0; b < line.size();) {
        size_t len;
        const char32_t cp = decode_at(line, b, len);
        const size_t before = lowered.size();
        search_lower::append_lower(cp, lowered);
        map.insert(map.end(), lowered.size() - before, b);
        b += len;
    }
    map.push_back(line.size());
    for (size_t from = 0;;) {
        const size_t j = lowered.find(q, from);
        if (j == std::string::npos) return true;
        const size_t s = map[j], e = map[j + q.size()];
        const size_t start = utf16_length(line.substr(0, s));
        if (!sink({line_number, line, start, start + utf16_length(line.substr(s, e - s))})) return false;
        // Go on one character after the hit's start, so hits may overlap.
        from = j + 1;
        while (from < lowered.size() && (static_cast<uint8_t>(lowered[from]) & 0xC0) == 0x80) ++from;
    }
}

// Turns hits at byte offsets of a whole text into hits on its lines. Hits must come in
// increasing order; lines are only counted up to each hit, never past the last one.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    // Reports the hit at [j, j + len) unless it runs into its line's ending; false
    // when the sink wants no more.
    bool report(size_t j, size_t len, const HitSink& sink) {
        while (const void* nl = std::memchr(text_.data() + counted_to_, '\n', j - counted_to_)) {
            ++line_number_;
            line_start_ = static_cast<size_t>(static_cast<const char*>(nl) - text_.data()) + 1;
            counted_to_ = line_start_;
        }
        counted_to_ = j;
        const void* nl = std::memchr(text_.data() + j, '\n', text_.size() - j);
        size_t line_end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text_.data()) : text_.size();
        if (nl && line_end > line_start_ && text_[line_end - 1] == '\r') --line_end;
        if (j + len > line_end) return true;
        const std::string_view line = text_.substr(line_start_, line_end - line_start_);
        const size_t start = utf16_length(line.substr(0, j - line_start_));
        return sink({line_number_, line, start, start + utf16_length(text_.substr(j, len))});
    }

private:
    std::string_view text_;
    size_t line_number_ = 1, line_start_ = 0, counted_to_ = 0;
};

// How common a byte is in prose, so the search can look for the query's rarest byte.
uint8_t commonness(uint8_t b) {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        t.fill(40);  // punctuation and control bytes
        for (int c = '0'; c <= '9'; ++c) t[c] = 60;
        const std::string_view by_frequency = "zqjxkvbpygfwmucldrhsnioate";  // rarest first
        for (size_t k = 0; k < by_frequency.size(); ++k) t[static_cast<uint8_t>(by_frequency[k])] = static_cast<uint8_t>(10 + 8 * k);
        for (int c = 0x80; c < 0xC0; ++c) t[c] = 240;  // continuation bytes: every CJK character has two
        for (int c = 0xC0; c < 0x100; ++c) t[c] = 180;
        t[' '] = t['\n'] = 255;
        t[','] = t['.'] = 220;
        return t;
    }();
    return table[b];
}

uint8_t ascii_lower(uint8_t b) { return b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 0x20) : b; }

// The first of two byte values in [p, end), or null.
const char* find_either(const char* p, const char* end, char a, char b) {
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)));
        if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        if (*p == a || *p == b) return p;
    }
    return nullptr;
}

// Search for texts where lowering only touches ASCII capitals: the lowered text is the
// text with each byte lowered, so candidates are found on the text itself by the query's
// rarest byte in either case, and checked byte by byte.
void search_ascii_folded(std::string_view text, std::string_view q, const HitSink& sink) {
    size_t pivot = 0;
    for (size_t k = 1; k < q.size(); ++k) {
        if (commonness(static_cast<uint8_t>(q[k])) < commonness(static_cast<uint8_t>(q[pivot]))) pivot = k;
    }
    const char lower = q[pivot];
    const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 0x20) : lower;
    const char* begin = text.data();
    const char* end = begin + text.size();
    LineCursor lines(text);
    // Candidates for the pivot byte that leave room for the query around it.
    for (const char* c = begin + pivot; c + (q.size() - pivot) <= end;) {
        c = find_either(c, end - (q.size() - pivot - 1), lower, upper);
        if (!c) return;
        const size_t j = static_cast<size_t>(c - begin) - pivot;
        bool equal = true;
        for (size_t k = 0; k < q.size() && equal; ++k) equal = ascii_lower(static_cast<uint8_t>(text[j + k])) == static_cast<uint8_t>(q[k]);
        if (equal && !lines.report(j, q.size(), sink)) return;
        ++c;
    }
}

}  // namespace

size_t utf16_length(std::string_view utf8) {
    size_t units = 0;
    for (char c : utf8) {
        const auto b = static_cast<uint8_t>(c);
        if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

void search_lines(std::string_view text, std::string_view q, const HitSink& sink) {
    std::string lowered;
    std::vector<size_t> map;
    size_t line_number = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find('\n', at);
        std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (!search_line(line, ++line_number, q, lowered, map, sink)) return;
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
}

bool search_text(std::string_view text, std::string_view q, std::string& scratch, const HitSink& sink) {
    const auto scan = search_lower::scan_text(text);
    if (!scan.valid) return false;
    if (q.empty()) return true;
    if (scan.ascii_folding_only) {
        search_ascii_folded(text, q, sink);
        return true;
    }
    if (!search_lower::lower_text(text, scratch).same_offsets) {
        search_lines(text, q, sink);
        return true;
    }
    LineCursor lines(text);
    for (size_t from = 0; from + q.size() <= scratch.size();) {
        const void* found = memmem(scratch.data() + from, scratch.size() - from, q.data(), q.size());
        if (!found) break;
        const size_t j = static_cast<size_t>(static_cast<const char*>(found) - scratch.data());
        if (!lines.report(j, q.size(), sink)) break;
        from = j + 1;
    }
    return true;
}

}  // namespace quillory_lib::services::text_search
