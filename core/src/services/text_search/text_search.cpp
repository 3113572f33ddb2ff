/*
 * Searches a lowered query line by line, in one of two ways: search_line lowers a line while
 * keeping a byte map back to the stored line, and search_line_in_place is used when check_line
 * shows that every character keeps its length, so lowered offsets are the line's own. Search::run
 * lets the prefilter jump from candidate to candidate. For each candidate it accepts, run finds
 * the enclosing line, brings the line count up to date, checks and searches that one line, then
 * resumes after it. When the prefilter is not usable, run validates the whole text and hands it to
 * search_lines.
 */
#include "services/text_search/text_search.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "services/encoding.h"
#include "services/search_lower.h"
#include "services/text_search/lowering_index.h"

namespace quillory_lib::services::text_search {
namespace {

// Assumes valid UTF-8: the length comes from the lead byte alone and continuation bytes are not
// checked.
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
        // Every lowered byte records the stored offset of the character it came from: a two-byte
        // character lowering to three bytes adds three entries, all equal to b.
        map.insert(map.end(), lowered.size() - before, b);
        b += len;
    }
    // Sentinel, so map[j + q.size()] exists when a hit runs to the end of the line.
    map.push_back(line.size());
    for (size_t from = 0;;) {
        const size_t j = lowered.find(q, from);
        if (j == std::string::npos) return true;
        // A hit that starts inside one character's lowering maps to that character's start and
        // takes it in whole; a hit ending inside one maps to its start and leaves it out.
        const size_t s = map[j], e = map[j + q.size()];
        const size_t start = utf16_length(line.substr(0, s));
        if (!sink({line_number, line, start, start + utf16_length(line.substr(s, e - s))})) return false;
        // Go on one character after the hit's start, so hits may overlap.
        from = j + 1;
        while (from < lowered.size() && (static_cast<uint8_t>(lowered[from]) & 0xC0) == 0x80) ++from;
    }
}

// Counts line feeds in [from, to) to keep line numbers while skipping whole lines.
size_t count_newlines(std::string_view text, size_t from, size_t to) {
    size_t n = 0;
    const char* p = text.data() + from;
    const char* end = text.data() + to;
    while (const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
        ++n;
        p = static_cast<const char*>(nl) + 1;
    }
    return n;
}

// Checks one line: whether it is UTF-8, and whether every character keeps its length
// when lowered (so the lowered line's offsets are the line's own).
struct LineCheck {
    bool valid = true;
    bool keeps_offsets = true;
};
LineCheck check_line(std::string_view line) {
    const LoweringIndex& index = LoweringIndex::get();
    LineCheck result;
    // Whole-line validity comes first, so the unchecked decode_at below only ever sees valid
    // UTF-8.
    if (!encoding::is_valid_utf8(line)) return {false, false};
    for (size_t i = 0; i < line.size();) {
        const auto lead = static_cast<uint8_t>(line[i]);
        size_t len;
        // When every sequence this lead byte starts keeps its length, the lead byte alone gives
        // the step and nothing is decoded.
        if (lead < 0x80 || index.lead_keeps_length(lead)) {
            len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        } else {
            const char32_t cp = decode_at(line, i, len);
            if (!index.keeps_length(cp)) {
                result.keeps_offsets = false;
                break;
            }
        }
        i += len;
    }
    return result;
}

// Counts UTF-16 units along one line as hits move forward through it.
class Utf16Cursor {
public:
    explicit Utf16Cursor(std::string_view line) : line_(line) {}
    size_t at(size_t byte) {
        // Overlapping hits can make the end of one hit lie past the start of the next, so going
        // back restarts the count from the line's start.
        if (byte < byte_) byte_ = units_ = 0;
        units_ += utf16_length(line_.substr(byte_, byte - byte_));
        byte_ = byte;
        return units_;
    }

private:
    std::string_view line_;
    size_t byte_ = 0, units_ = 0;
};

// A line whose lowering keeps every length: lowered bytes stand where the line's do.
bool search_line_in_place(std::string_view line, size_t line_number, std::string_view q, std::string& lowered,
                          const HitSink& sink) {
    lowered.clear();
    for (size_t b = 0; b < line.size();) {
        const auto c = static_cast<uint8_t>(line[b]);
        if (c < 0x80) {
            // ASCII is lowered inline without calling append_lower.
            lowered += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
            ++b;
            continue;
        }
        size_t len;
        search_lower::append_lower(decode_at(line, b, len), lowered);
        b += len;
    }
    Utf16Cursor units(line);
    for (size_t from = 0;;) {
        const size_t j = std::string_view(lowered).find(q, from);
        if (j == std::string_view::npos) return true;
        // With every length kept, the lowered offset j is also the byte offset in the stored line.
        const size_t start = units.at(j);
        if (!sink({line_number, line, start, units.at(j + q.size())})) return false;
        from = j + 1;
        while (from < lowered.size() && (static_cast<uint8_t>(lowered[from]) & 0xC0) == 0x80) ++from;
    }
}

}  // namespace

Search::Search(std::string lowered_query) : q_(std::move(lowered_query)), prefilter_(q_) {}

SearchOutcome Search::run(std::string_view text, std::string& scratch, const HitSink& sink) const {
    // An empty query reports no hits.
    if (q_.empty()) return SearchOutcome::Finished;
    if (!prefilter_.usable()) {
        if (!encoding::is_valid_utf8(text)) return SearchOutcome::NotUtf8;
        bool stopped = false;
        // search_lines returns nothing, so the lambda records whether the sink asked to stop.
        search_lines(text, q_, [&](const Hit& h) { return (stopped = !sink(h)) == false; });
        return stopped ? SearchOutcome::Stopped : SearchOutcome::Finished;
    }
    std::vector<size_t> map;
    size_t line_number = 1, counted_to = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t c = prefilter_.next_candidate(text, at);
        if (c >= text.size()) break;
        if (!prefilter_.worth_verifying(text, c)) {
            // The scan resumes just past a rejected candidate, still inside the same line.
            at = c + 1;
            continue;
        }
        // counted_to is the start of the line numbered line_number; the last line feed before c
        // marks the start of the candidate's line.
        const void* before = c > counted_to ? memrchr(text.data() + counted_to, '\n', c - counted_to) : nullptr;
        const size_t line_start = before ? static_cast<size_t>(static_cast<const char*>(before) - text.data()) + 1 : counted_to;
        line_number += count_newlines(text, counted_to, line_start);
        counted_to = line_start;
        const void* nl = std::memchr(text.data() + c, '\n', text.size() - c);
        const size_t next = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.data()) + 1 : text.size();
        std::string_view line = text.substr(line_start, (nl ? next - 1 : next) - line_start);
        // A "\r" is dropped only before a "\n", as in search_lines; a last line without a line
        // feed keeps it.
        if (nl && line.ends_with('\r')) line.remove_suffix(1);
        const LineCheck check = check_line(line);
        // Hits from earlier lines have already reached the sink.
        if (!check.valid) return SearchOutcome::NotUtf8;
        const bool go_on = check.keeps_offsets ? search_line_in_place(line, line_number, q_, scratch, sink)
                                               : search_line(line, line_number, q_, scratch, map, sink);
        if (!go_on) return SearchOutcome::Stopped;
        if (nl) {
            ++line_number;
            counted_to = next;
        }
        // Without a line feed this was the last line, and next equals text.size(), which ends the
        // loop.
        at = next;
    }
    return SearchOutcome::Finished;
}

size_t utf16_length(std::string_view utf8) {
    size_t units = 0;
    for (char c : utf8) {
        const auto b = static_cast<uint8_t>(c);
        // Each non-continuation byte is one code unit, and a four-byte lead is two (a surrogate
        // pair): "aé" plus one emoji gives 1 + 1 + 2 = 4.
        if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

void search_lines(std::string_view text, std::string_view q, const HitSink& sink) {
    std::string lowered;
    std::vector<size_t> map;
    // Pre-incremented at each line, so the first line is 1.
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
    if (!encoding::is_valid_utf8(text)) return false;
    if (q.empty()) return true;
    (void)Search(std::string(q)).run(text, scratch, sink);
    return true;
}

}  // namespace quillory_lib::services::text_search
