#include "services/text_search.h"

#include <cstring>
#include <vector>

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
    const auto lowered = search_lower::lower_text(text, scratch);
    if (!lowered.valid) return false;
    if (q.empty()) return true;
    if (!lowered.same_offsets) {
        search_lines(text, q, sink);
        return true;
    }
    // Offsets of the lowered text are those of the text: search it whole and work out
    // lines only around hits, which in most files never occur.
    const char* low = scratch.data();
    const size_t n = scratch.size();
    size_t line_number = 1, line_start = 0, counted_to = 0;
    for (size_t from = 0; from + q.size() <= n;) {
        const void* found = memmem(low + from, n - from, q.data(), q.size());
        if (!found) break;
        const size_t j = static_cast<size_t>(static_cast<const char*>(found) - low);
        while (const void* nl = std::memchr(text.data() + counted_to, '\n', j - counted_to)) {
            ++line_number;
            line_start = static_cast<size_t>(static_cast<const char*>(nl) - text.data()) + 1;
            counted_to = line_start;
        }
        counted_to = j;
        const void* nl = std::memchr(text.data() + j, '\n', text.size() - j);
        size_t line_end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
        if (nl && line_end > line_start && text[line_end - 1] == '\r') --line_end;
        // A hit that runs into the line's ending is not inside the line.
        if (j + q.size() <= line_end) {
            const std::string_view line = text.substr(line_start, line_end - line_start);
            const size_t start = utf16_length(line.substr(0, j - line_start));
            if (!sink({line_number, line, start, start + utf16_length(text.substr(j, q.size()))})) return true;
        }
        from = j + 1;
    }
    return true;
}

}  // namespace quillory_lib::services::text_search
