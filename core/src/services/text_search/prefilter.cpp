#include "services/text_search/prefilter.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "services/search_lower.h"
#include "services/text_search/lowering_index.h"

namespace quillory_lib::services::text_search {
namespace {

// How often a byte value turns up in a writer's text (larger is more often), so the
// filter can look for the query's rarest character. Rough is enough: it only steers.
uint8_t commonness(uint8_t b) {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        t.fill(40);  // punctuation and control bytes
        for (int c = '0'; c <= '9'; ++c) t[c] = 60;
        const std::string_view by_frequency = "zqjxkvbpygfwmucldrhsnioate";  // rarest first
        for (size_t k = 0; k < by_frequency.size(); ++k) {
            const auto lower = static_cast<uint8_t>(by_frequency[k]);
            t[lower] = static_cast<uint8_t>(10 + 8 * k);
            t[lower - 0x20] = static_cast<uint8_t>(3 + 2 * k);  // capitals are rarer
        }
        for (int c = 0x80; c < 0xC0; ++c) t[c] = 120;  // one continuation value of many
        for (int c = 0xC2; c < 0xE0; ++c) t[c] = 100;
        for (int c = 0xE0; c < 0xF0; ++c) t[c] = 150;
        for (int c = 0xE3; c <= 0xE9; ++c) t[c] = 230;  // CJK and kana
        t[0xEF] = 200;                                   // full-width punctuation
        for (int c = 0xF0; c < 0xF5; ++c) t[c] = 60;
        t[' '] = t['\n'] = 255;
        t[','] = t['.'] = 220;
        return t;
    }();
    return table[b];
}

uint8_t ascii_lower(uint8_t b) { return b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 0x20) : b; }

size_t sequence_length(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// One strict UTF-8 sequence at p[0..n): its length, or 0 when it is not well formed.
size_t decode(const uint8_t* p, size_t n, char32_t& cp) {
    const size_t len = sequence_length(p[0]);
    if (len == 0 || len > n) return 0;
    if (len == 1) {
        cp = p[0];
        return 1;
    }
    cp = p[0] & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (p[k] & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return len;
}

std::string encode(char32_t cp) {
    std::string out;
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
    return out;
}

// The first byte in [p, end) equal to one of `want[0..count)`, or null.
const uint8_t* find_any(const uint8_t* p, const uint8_t* end, const std::array<uint8_t, 4>& want, size_t count) {
    if (count == 1) return static_cast<const uint8_t*>(std::memchr(p, want[0], static_cast<size_t>(end - p)));
#ifdef __SSE2__
    __m128i v[4];
    for (size_t k = 0; k < 4; ++k) v[k] = _mm_set1_epi8(static_cast<char>(want[k < count ? k : 0]));
    while (end - p >= 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        __m128i ma = _mm_or_si128(_mm_cmpeq_epi8(a, v[0]), _mm_cmpeq_epi8(a, v[1]));
        __m128i mb = _mm_or_si128(_mm_cmpeq_epi8(b, v[0]), _mm_cmpeq_epi8(b, v[1]));
        if (count > 2) {
            ma = _mm_or_si128(ma, _mm_or_si128(_mm_cmpeq_epi8(a, v[2]), _mm_cmpeq_epi8(a, v[3])));
            mb = _mm_or_si128(mb, _mm_or_si128(_mm_cmpeq_epi8(b, v[2]), _mm_cmpeq_epi8(b, v[3])));
        }
        const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(ma)) | static_cast<uint32_t>(_mm_movemask_epi8(mb)) << 16;
        if (mask) return p + __builtin_ctz(mask);
        p += 32;
    }
#endif
    for (; p < end; ++p) {
        for (size_t k = 0; k < count; ++k) {
            if (*p == want[k]) return p;
        }
    }
    return nullptr;
}

}  // namespace

Prefilter::Prefilter(std::string_view lowered_query) : q_(lowered_query) {
    // Lines never hold a line feed.
    if (q_.find('\n') != std::string::npos) {
        usable_ = true;
        return;
    }
    const LoweringIndex& index = LoweringIndex::get();
    const auto* qp = reinterpret_cast<const uint8_t*>(q_.data());
    unsigned best_cost = ~0u;
    for (size_t at = 0; at < q_.size();) {
        char32_t x = 0;
        const size_t len = decode(qp + at, q_.size() - at, x);
        if (len == 0) return;  // not UTF-8: leave the search to the line-by-line path
        std::vector<Variant> variants;
        std::array<uint8_t, 4> anchors{};
        size_t anchor_count = 0;
        unsigned cost = 0;
        bool fits = true;
        for (char32_t from : index.preimages(x)) {
            Variant v{encode(from), 0, false};
            for (size_t k = 1; k < v.bytes.size(); ++k) {
                if (commonness(static_cast<uint8_t>(v.bytes[k])) < commonness(static_cast<uint8_t>(v.bytes[v.anchor]))) v.anchor = k;
            }
            std::string lowered;
            search_lower::append_lower(from, lowered);
            v.aligned = index.keeps_length(from) && lowered == q_.substr(at, len);
            const auto anchor = static_cast<uint8_t>(v.bytes[v.anchor]);
            if (std::find(anchors.begin(), anchors.begin() + anchor_count, anchor) == anchors.begin() + anchor_count) {
                if (anchor_count == anchors.size()) {
                    fits = false;
                    break;
                }
                anchors[anchor_count++] = anchor;
                cost += commonness(anchor);
            }
            variants.push_back(std::move(v));
        }
        if (fits && cost < best_cost) {
            best_cost = cost;
            usable_ = true;
            pivot_at_ = at;
            variants_ = std::move(variants);
            anchors_ = anchors;
            anchor_count_ = anchor_count;
        }
        at += len;
    }
    // A hit's code points lie within its lowered length times the largest shrink of a
    // lowering (three bytes to one), plus a code point cut at either end.
    reach_ = 3 * q_.size() + 8;
}

const Prefilter::Variant* Prefilter::variant_at(std::string_view text, size_t anchor_at) const {
    for (const Variant& v : variants_) {
        if (text[anchor_at] != v.bytes[v.anchor] || anchor_at < v.anchor) continue;
        const size_t start = anchor_at - v.anchor;
        if (start + v.bytes.size() <= text.size() && std::memcmp(text.data() + start, v.bytes.data(), v.bytes.size()) == 0)
            return &v;
    }
    return nullptr;
}

size_t Prefilter::next_candidate(std::string_view text, size_t from) const {
    if (anchor_count_ == 0) return text.size();
    const auto* base = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* end = base + text.size();
    for (const uint8_t* p = base + from; p < end; ++p) {
        p = find_any(p, end, anchors_, anchor_count_);
        if (!p) break;
        const auto at = static_cast<size_t>(p - base);
        if (variant_at(text, at)) return at;
    }
    return text.size();
}

// Whether every code point in [from, to) (widened to whole code points) lowers to one of
// the same length, so that lowered and stored bytes line up there.
bool Prefilter::keeps_offsets_around(std::string_view text, size_t from, size_t to) const {
    const LoweringIndex& index = LoweringIndex::get();
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    to = std::min(to, text.size());
    while (from > 0 && (p[from] & 0xC0) == 0x80) --from;
    for (size_t i = from; i < to;) {
        if (i + 8 <= to) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (!(w & 0x8080808080808080ull)) {
                i += 8;
                continue;
            }
        }
        const uint8_t lead = p[i];
        if (index.lead_keeps_length(lead)) {
            const size_t len = sequence_length(lead);
            if (len == 0) return false;
            i += len;
            continue;
        }
        char32_t cp;
        const size_t len = decode(p + i, text.size() - i, cp);
        if (len == 0 || !index.keeps_length(cp)) return false;
        i += len;
    }
    return true;
}

// Whether the code points from `start` on lower to the query, given that each of them
// keeps its length in lowering.
bool Prefilter::lowers_to_query_at(std::string_view text, size_t start) const {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    if ((p[start] & 0xC0) == 0x80) return false;
    std::string lowered;
    for (size_t i = start; lowered.size() < q_.size();) {
        char32_t cp;
        const size_t len = decode(p + i, text.size() - i, cp);
        if (len == 0) return false;
        search_lower::append_lower(cp, lowered);
        i += len;
    }
    return lowered.compare(0, q_.size(), q_) == 0;
}

bool Prefilter::worth_verifying(std::string_view text, size_t at) const {
    const Variant* v = variant_at(text, at);
    if (!v) return false;
    if (!v->aligned) return true;
    const size_t p = at - v->anchor;
    // Where lowering keeps every length, the pivot found here can only be part of the
    // hit that puts it at the pivot's place in the query.
    const bool fits = p >= pivot_at_ && p - pivot_at_ + q_.size() <= text.size();
    const size_t start = fits ? p - pivot_at_ : 0;
    bool ascii = fits;
    if (fits) {
        bool equal = true;
        for (size_t k = 0; k < q_.size(); ++k) {
            const auto b = static_cast<uint8_t>(text[start + k]);
            ascii = ascii && b < 0x80;
            if (ascii_lower(b) != static_cast<uint8_t>(q_[k])) {
                equal = false;
                if (b < 0x80) break;
            }
        }
        if (equal) return true;
    }
    if (!keeps_offsets_around(text, p > reach_ ? p - reach_ : 0, p + v->bytes.size() + reach_)) return true;
    return fits && !ascii && lowers_to_query_at(text, start);
}

}  // namespace quillory_lib::services::text_search
