// The project search as it was before its raw-byte prefilter and parallel reads: every
// file read in walk order, validated and lowered whole. Kept as the reference that the
// differential test holds the fast search to.
#include "old_search.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <unicode/uchar.h>

#include "services/dir_walk.h"

namespace quillory_test::reference {
namespace {

using quillory_lib::commands::file::SearchMatch;
namespace services = quillory_lib::services;

struct Hit {
    size_t line_number;
    std::string_view line;
    size_t start_utf16;
    size_t end_utf16;
};
using HitSink = std::function<bool(const Hit&)>;
struct LoweredText {
    bool valid = true;
    bool same_offsets = true;
};
struct TextScan {
    bool valid = true;
    bool ascii_folding_only = true;
};

size_t utf16_length(std::string_view utf8) {
    size_t units = 0;
    for (char c : utf8) {
        const auto b = static_cast<uint8_t>(c);
        if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

void append_lower(char32_t cp, std::string& out);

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
        append_lower(cp, lowered);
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
    const auto scan = scan_text(text);
    if (!scan.valid) return false;
    if (q.empty()) return true;
    if (scan.ascii_folding_only) {
        search_ascii_folded(text, q, sink);
        return true;
    }
    if (!lower_text(text, scratch).same_offsets) {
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

// The one dot-named folder a project's own notes live in.
constexpr std::string_view kMetadataFolder = ".quillory";
constexpr std::array<std::string_view, 6> kSearchedExtensions = {"md", "markdown", "txt", "json", "jsonl", "csv"};

bool is_hidden(std::string_view name) { return name.starts_with('.') && name != kMetadataFolder; }

bool has_searched_extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    for (auto e : kSearchedExtensions) {
        if (ext == e) return true;
    }
    return false;
}

bool read_whole(const std::string& path, std::string& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    size_t want = fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    size_t size = 0;
    bool ok = true;
    for (;;) {
        // One byte of room beyond the expected size tells end of file from a file that grew.
        if (out.size() < want + 1) out.resize_and_overwrite(want + 1, [](char*, size_t n) { return n; });
        const ssize_t got = read(fd, out.data() + size, out.size() - size);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        size += static_cast<size_t>(got);
        if (size == out.size()) want = out.size() * 2;
    }
    close(fd);
    out.resize(size);
    return ok;
}

}  // namespace

std::vector<SearchMatch> search_in_project(const std::string& dir_path, const std::string& query) {
    std::vector<SearchMatch> results;
    if (query.empty()) return results;
    const std::string q = lower(query);
    if (q.empty()) return results;

    std::string content, scratch;
    services::dir_walk::Visitor visitor;
    // Files below a hidden folder are never searched, so its subtree is not worth walking.
    visitor.enter = [](const std::string&, std::string_view name) { return !is_hidden(name); };
    visitor.file = [&](const std::string& path, std::string_view name, bool is_root) {
        if (!has_searched_extension(name)) return true;
        if (!is_root && is_hidden(name)) return true;
        if (!read_whole(path, content)) return true;
        search_text(content, q, scratch, [&](const Hit& hit) {
            results.push_back({path, std::string(name), hit.line_number, std::string(hit.line), hit.start_utf16, hit.end_utf16});
            return results.size() < quillory_lib::commands::file::kSearchResultLimit;
        });
        return results.size() < quillory_lib::commands::file::kSearchResultLimit;
    };
    services::dir_walk::walk(dir_path, visitor);
    return results;
}

}  // namespace quillory_test::reference
