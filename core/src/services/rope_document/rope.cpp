#include "services/rope_document/rope.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillory_lib::services::rope_document {

struct Rope::Node {
    TextCounts counts;
    uint32_t height = 0;            // 0 for leaves
    TextBlock block;                // leaves only: what holds their text
    std::string_view text;          // leaves only
    std::vector<NodePtr> children;  // inner nodes only, all of height - 1
};

namespace {

using Node = Rope::Node;
using NodePtr = Rope::NodePtr;
using Limits = Rope::Limits;
using Nodes = std::vector<NodePtr>;

constexpr uint64_t repeat(uint8_t b) { return 0x0101010101010101ULL * b; }
constexpr uint64_t kHigh = repeat(0x80);

// How many bytes of `mask` have their high bit set; `mask` has no other bits set.
uint64_t count_high(uint64_t mask) { return ((mask >> 7) * repeat(1)) >> 56; }

uint64_t load_le64(const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
    return w;
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

bool is_break_char(uint32_t cp) {
    return (cp >= 0x0A && cp <= 0x0D) || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

// The bytes a character with lead byte `b0` takes and the allowed range of its second
// byte (which rules out overlong forms, surrogates and values past U+10FFFF); 0 when
// `b0` can start no character.
size_t lead_length(unsigned char b0, unsigned char& lo, unsigned char& hi) {
    lo = 0x80;
    hi = 0xBF;
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) return 2;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
        return 4;
    }
    return 0;
}

#if defined(__SSE2__)
// Counts a run of ASCII text sixteen bytes at a time, from `i` up to the first block of
// sixteen that holds another byte; answers where the run ends. The counts gather in byte
// lanes, which are summed before they can overflow.
size_t count_ascii_run(const unsigned char* p, size_t i, size_t n, uint64_t& breaks, uint64_t& lfs, bool& prev_cr) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lane_breaks = zero, lane_lfs = zero;
    uint64_t pairs = 0;
    int rounds = 0;
    auto flush = [&] {
        const __m128i b = _mm_sad_epu8(lane_breaks, zero), l = _mm_sad_epu8(lane_lfs, zero);
        breaks += static_cast<uint64_t>(_mm_cvtsi128_si64(b)) + static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(b, b)));
        lfs += static_cast<uint64_t>(_mm_cvtsi128_si64(l)) + static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(l, l)));
        lane_breaks = lane_lfs = zero;
        rounds = 0;
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (_mm_movemask_epi8(v) != 0) break;
        const __m128i lf = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0A));
        const __m128i brk = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x09)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x0E)));
        lane_breaks = _mm_sub_epi8(lane_breaks, brk);  // a match is -1
        lane_lfs = _mm_sub_epi8(lane_lfs, lf);
        const unsigned lf_bits = static_cast<unsigned>(_mm_movemask_epi8(lf));
        const unsigned cr_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D))));
        for (unsigned pair = (cr_bits & (lf_bits >> 1)) | (prev_cr ? lf_bits & 1 : 0); pair != 0; pair &= pair - 1) ++pairs;
        prev_cr = (cr_bits >> 15) != 0;
        if (++rounds == 255) flush();
    }
    flush();
    breaks -= pairs;
    return i;
}
#endif

// The length of the valid character at `p` and its value; 0 when it is invalid or cut off.
size_t decode(const unsigned char* p, size_t avail, uint32_t& cp) {
    unsigned char lo, hi;
    const size_t len = lead_length(p[0], lo, hi);
    if (len == 1) {
        cp = p[0];
        return 1;
    }
    if (len == 0 || avail < len || p[1] < lo || p[1] > hi) return 0;
    cp = p[0] & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        if (!is_continuation(p[k])) return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    return len;
}

// The byte at which character `chars` of a leaf's text begins (the text's size past the end).
size_t byte_of_char(std::string_view text, uint64_t chars, size_t from = 0) {
    for (size_t i = from; i < text.size(); ++i) {
        if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
        if (chars == 0) return i;
        --chars;
    }
    return text.size();
}

TextCounts counts_of(std::string_view text) {
    TextCounts c;
    if (scan_utf8(text, c) != text.size()) throw std::logic_error("rope chunk is not valid UTF-8");
    return c;
}

NodePtr make_leaf(TextBlock block, std::string_view text, const TextCounts& counts) {
    auto n = std::make_shared<Node>();
    n->counts = counts;
    n->block = std::move(block);
    n->text = text;
    return n;
}

// A leaf with a block of its own holding a copy of `text`.
NodePtr make_leaf(std::string_view text, const TextCounts& counts) {
    auto block = std::make_shared_for_overwrite<char[]>(text.size());
    std::memcpy(block.get(), text.data(), text.size());
    const std::string_view own(block.get(), text.size());
    return make_leaf(std::move(block), own, counts);
}

NodePtr make_leaf(std::string_view text) { return make_leaf(text, counts_of(text)); }

NodePtr make_inner(Nodes kids) {
    auto n = std::make_shared<Node>();
    n->height = kids.front()->height + 1;
    for (const auto& k : kids) n->counts = TextCounts::join(n->counts, k->counts);
    n->children = std::move(kids);
    return n;
}

// A node made of kids[first, last): nothing, the one kid, or a new inner node (which may
// have fewer kids than an inner node needs below the root: it becomes a root).
NodePtr node_of(Nodes::const_iterator first, Nodes::const_iterator last) {
    if (first == last) return nullptr;
    if (last - first == 1) return *first;
    return make_inner(Nodes(first, last));
}

bool underfull(const Node& n, const Limits& l) {
    return n.height == 0 ? n.text.size() < l.min_leaf : n.children.size() < l.min_children;
}

// One inner node over `kids`, or two when they are too many for one.
Nodes group(Nodes kids, const Limits& l) {
    if (kids.size() <= l.max_children) return {make_inner(std::move(kids))};
    const auto mid = kids.begin() + static_cast<std::ptrdiff_t>(kids.size() / 2);
    return {make_inner(Nodes(kids.begin(), mid)), make_inner(Nodes(mid, kids.end()))};
}

// Two nodes of one height side by side: as they are when both are full enough, else
// merged into one node or shared out evenly between two.
Nodes join_same(const NodePtr& a, const NodePtr& b, const Limits& l) {
    if (!underfull(*a, l) && !underfull(*b, l)) return {a, b};
    if (a->height == 0) {
        std::string text;
        text.reserve(a->text.size() + b->text.size());
        text += a->text;
        text += b->text;
        if (text.size() <= l.max_leaf) return {make_leaf(text, TextCounts::join(a->counts, b->counts))};
        size_t mid = text.size() / 2;
        while (mid < text.size() && is_continuation(static_cast<unsigned char>(text[mid]))) ++mid;
        const std::string_view whole(text);
        return {make_leaf(whole.substr(0, mid)), make_leaf(whole.substr(mid))};
    }
    Nodes kids = a->children;
    kids.insert(kids.end(), b->children.begin(), b->children.end());
    return group(std::move(kids), l);
}

// `b` added after the last leaf of the taller `a`: one or two nodes of a's height.
Nodes append_right(const NodePtr& a, const NodePtr& b, const Limits& l) {
    const Nodes& ak = a->children;
    const Nodes tail = a->height == b->height + 1 ? join_same(ak.back(), b, l) : append_right(ak.back(), b, l);
    Nodes kids(ak.begin(), ak.end() - 1);
    kids.insert(kids.end(), tail.begin(), tail.end());
    return group(std::move(kids), l);
}

// `a` added before the first leaf of the taller `b`.
Nodes prepend_left(const NodePtr& a, const NodePtr& b, const Limits& l) {
    const Nodes& bk = b->children;
    Nodes kids = b->height == a->height + 1 ? join_same(a, bk.front(), l) : prepend_left(a, bk.front(), l);
    kids.insert(kids.end(), bk.begin() + 1, bk.end());
    return group(std::move(kids), l);
}

// The text of `a` followed by the text of `b`, as one balanced tree.
NodePtr concat(const NodePtr& a, const NodePtr& b, const Limits& l) {
    if (!a) return b;
    if (!b) return a;
    Nodes top;
    if (a->height == b->height) top = join_same(a, b, l);
    else if (a->height > b->height) top = append_right(a, b, l);
    else top = prepend_left(a, b, l);
    return top.size() == 1 ? top.front() : make_inner(std::move(top));
}

// The first `pos` characters of `n` and the rest, each a balanced tree (or null when empty).
std::pair<NodePtr, NodePtr> split(const NodePtr& n, uint64_t pos, const Limits& l) {
    if (!n) return {nullptr, nullptr};
    if (pos == 0) return {nullptr, n};
    if (pos >= n->counts.chars) return {n, nullptr};
    if (n->height == 0) {
        const size_t at = byte_of_char(n->text, pos);
        return {make_leaf(n->text.substr(0, at)), make_leaf(n->text.substr(at))};
    }
    const Nodes& kids = n->children;
    size_t i = 0;
    uint64_t before = 0;
    while (before + kids[i]->counts.chars <= pos) before += kids[i++]->counts.chars;
    const auto at = kids.begin() + static_cast<std::ptrdiff_t>(i);
    if (before == pos) return {node_of(kids.begin(), at), node_of(at, kids.end())};
    auto [left, right] = split(kids[i], pos - before, l);
    return {concat(node_of(kids.begin(), at), left, l), concat(right, node_of(at + 1, kids.end()), l)};
}

// The character offset, from the leaf's start, just past its k-th line break (k >= 1).
// `prev_cr`: the text before the leaf ends in CR, so a leading LF finishes that break;
// `next_lf`: the text after it starts with LF, which a final CR takes as its own.
uint64_t leaf_break_end(std::string_view text, uint64_t k, bool prev_cr, bool next_lf) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    uint64_t chars = 0;
    if (prev_cr && n > 0 && p[0] == '\n') i = chars = 1;
    while (i < n) {
        uint32_t cp;
        i += decode(p + i, n - i, cp);
        ++chars;
        if (!is_break_char(cp)) continue;
        bool lf_follows_in_next = false;
        if (cp == '\r') {
            if (i < n && p[i] == '\n') {
                ++i;
                ++chars;
            } else if (i == n) {
                lf_follows_in_next = next_lf;
            }
        }
        if (--k == 0) return chars + (lf_follows_in_next ? 1 : 0);
    }
    throw std::logic_error("rope line break not found");
}

uint64_t break_end(const Node& n, uint64_t k, bool prev_cr, bool next_lf) {
    if (n.height == 0) return leaf_break_end(n.text, k, prev_cr, next_lf);
    uint64_t seen = 0, chars = 0;
    bool before_cr = prev_cr;
    for (size_t i = 0; i < n.children.size(); ++i) {
        const Node& c = *n.children[i];
        const uint64_t own = c.counts.breaks - (before_cr && c.counts.starts_with_lf ? 1 : 0);
        if (seen + own >= k) {
            const bool after_lf = i + 1 < n.children.size() ? n.children[i + 1]->counts.starts_with_lf : next_lf;
            return chars + break_end(c, k - seen, before_cr, after_lf);
        }
        seen += own;
        chars += c.counts.chars;
        before_cr = c.counts.ends_with_cr;
    }
    throw std::logic_error("rope line break not found");
}

void collect(const Node& n, uint64_t from, uint64_t to, std::string& out) {
    if (n.height == 0) {
        const size_t b0 = byte_of_char(n.text, from);
        const size_t b1 = byte_of_char(n.text, to - from, b0);
        out.append(n.text.substr(b0, b1 - b0));
        return;
    }
    uint64_t start = 0;
    for (const auto& c : n.children) {
        const uint64_t end = start + c->counts.chars;
        if (end > from && start < to) collect(*c, std::max(from, start) - start, std::min(to, end) - start, out);
        if (end >= to) break;
        start = end;
    }
}

bool visit(const Node& n, const std::function<bool(std::string_view)>& sink) {
    if (n.height == 0) return sink(n.text);
    for (const auto& c : n.children)
        if (!visit(*c, sink)) return false;
    return true;
}

std::string check(const Node& n, const Limits& l, bool root) {
    if (n.height == 0) {
        if (n.text.empty()) return "empty leaf";
        if (n.text.size() > l.max_leaf) return fmt::format("leaf of {} bytes", n.text.size());
        if (!root && n.text.size() < l.min_leaf) return fmt::format("leaf of {} bytes below the root", n.text.size());
        TextCounts c;
        if (scan_utf8(n.text, c) != n.text.size()) return "leaf cuts a character";
        if (!(c == n.counts)) return "leaf counts differ from its text";
        return {};
    }
    const size_t k = n.children.size();
    if (k < 2 || k > l.max_children || (!root && k < l.min_children)) return fmt::format("inner node with {} children", k);
    TextCounts sum;
    for (const auto& c : n.children) {
        if (c->height + 1 != n.height) return "children of unequal height";
        if (auto why = check(*c, l, false); !why.empty()) return why;
        sum = TextCounts::join(sum, c->counts);
    }
    if (!(sum == n.counts)) return "inner counts differ from its children";
    return {};
}

}  // namespace

TextCounts TextCounts::join(const TextCounts& a, const TextCounts& b) {
    if (a.bytes == 0) return b;
    if (b.bytes == 0) return a;
    return {.bytes = a.bytes + b.bytes,
            .chars = a.chars + b.chars,
            .breaks = a.breaks + b.breaks - (a.ends_with_cr && b.starts_with_lf ? 1 : 0),
            .lfs = a.lfs + b.lfs,
            .starts_with_lf = a.starts_with_lf,
            .ends_with_cr = b.ends_with_cr};
}

size_t scan_utf8(std::string_view bytes, TextCounts& counts) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    uint64_t chars = 0, breaks = 0, lfs = 0;
    bool prev_cr = false;
    while (i < n) {
#if defined(__SSE2__)
        if (const size_t end = count_ascii_run(p, i, n, breaks, lfs, prev_cr); end != i) {
            chars += end - i;
            i = end;
            continue;
        }
#endif
        // Eight ASCII bytes at a time: none has its high bit set, so adding to a byte
        // never carries into the next and each byte's high bit answers one comparison.
        if (i + 8 <= n) {
            const uint64_t w = load_le64(p + i);
            if ((w & kHigh) == 0) {
                const uint64_t at_least_lf = (w + repeat(0x80 - 0x0A)) & kHigh;
                const uint64_t past_cr = (w + repeat(0x80 - 0x0E)) & kHigh;
                const uint64_t lf = ~((w ^ repeat(0x0A)) + repeat(0x7F)) & kHigh;
                const uint64_t cr = ~((w ^ repeat(0x0D)) + repeat(0x7F)) & kHigh;
                const uint64_t pairs = count_high(cr & (lf >> 8)) + (prev_cr && (w & 0xFF) == 0x0A ? 1 : 0);
                breaks += count_high(at_least_lf & ~past_cr) - pairs;
                lfs += count_high(lf);
                chars += 8;
                prev_cr = (w >> 56) == 0x0D;
                i += 8;
                continue;
            }
        }
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (b == '\n') {
                ++lfs;
                if (!prev_cr) ++breaks;
            } else if (b >= 0x0B && b <= 0x0D) {
                ++breaks;
            }
            prev_cr = b == '\r';
            ++chars;
            ++i;
            continue;
        }
        uint32_t cp;
        const size_t len = decode(p + i, n - i, cp);
        if (len == 0) break;
        if (is_break_char(cp)) ++breaks;
        prev_cr = false;
        ++chars;
        i += len;
    }
    counts = {.bytes = i,
              .chars = chars,
              .breaks = breaks,
              .lfs = lfs,
              .starts_with_lf = i > 0 && p[0] == '\n',
              .ends_with_cr = i > 0 && p[i - 1] == '\r'};
    return i;
}

bool is_incomplete_char(std::string_view tail) {
    if (tail.empty()) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(tail.data());
    unsigned char lo, hi;
    const size_t len = lead_length(p[0], lo, hi);
    if (len <= 1 || tail.size() >= len) return false;
    if (tail.size() >= 2 && (p[1] < lo || p[1] > hi)) return false;
    for (size_t k = 2; k < tail.size(); ++k)
        if (!is_continuation(p[k])) return false;
    return true;
}

Rope::Rope(std::string_view utf8, Limits limits) : limits_(limits) {
    TextCounts all;
    if (scan_utf8(utf8, all) != utf8.size()) throw std::invalid_argument("text is not valid UTF-8");
    Builder builder(limits);
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t end = std::min(pos + limits.max_leaf, utf8.size());
        while (end < utf8.size() && is_continuation(static_cast<unsigned char>(utf8[end]))) --end;
        const std::string_view leaf = utf8.substr(pos, end - pos);
        builder.append(make_leaf(leaf));
        pos = end;
    }
    *this = builder.finish();
}

uint64_t Rope::len_bytes() const { return root_ ? root_->counts.bytes : 0; }
uint64_t Rope::len_chars() const { return root_ ? root_->counts.chars : 0; }
uint64_t Rope::len_lines() const { return (root_ ? root_->counts.breaks : 0) + 1; }
uint64_t Rope::count_lf() const { return root_ ? root_->counts.lfs : 0; }
size_t Rope::height() const { return root_ ? root_->height : 0; }

unsigned char Rope::back_byte() const {
    if (!root_) return 0;
    const Node* n = root_.get();
    while (n->height > 0) n = n->children.back().get();
    return static_cast<unsigned char>(n->text.back());
}

uint64_t Rope::line_to_char(uint64_t line) const {
    if (line >= len_lines()) throw std::out_of_range(fmt::format("line {} of {}", line, len_lines()));
    if (line == 0) return 0;
    return break_end(*root_, line, false, false);
}

std::string Rope::slice(uint64_t from, uint64_t to) const {
    if (from > to || to > len_chars()) throw std::out_of_range(fmt::format("characters {}..{} of {}", from, to, len_chars()));
    std::string out;
    if (from < to) collect(*root_, from, to, out);
    return out;
}

void Rope::replace(uint64_t from, uint64_t to, std::string_view utf8) {
    if (from > to || to > len_chars()) throw std::out_of_range(fmt::format("characters {}..{} of {}", from, to, len_chars()));
    const Rope middle(utf8, limits_);
    if (from == to && !middle.root_) return;
    auto [left, rest] = split(root_, from, limits_);
    auto [removed, right] = split(rest, to - from, limits_);
    root_ = concat(concat(left, middle.root_, limits_), right, limits_);
}

bool Rope::for_each_chunk(const std::function<bool(std::string_view)>& sink) const {
    return !root_ || visit(*root_, sink);
}

std::string Rope::to_string() const {
    std::string out;
    out.reserve(len_bytes());
    for_each_chunk([&](std::string_view chunk) {
        out += chunk;
        return true;
    });
    return out;
}

std::string Rope::check_invariants() const { return root_ ? check(*root_, limits_, true) : std::string(); }

void Rope::Builder::append_leaf(TextBlock block, std::string_view text, const TextCounts& counts) {
    append(make_leaf(std::move(block), text, counts));
}

void Rope::Builder::append(NodePtr leaf) {
    // A short leaf is merged with the next, so that only the last one may stay short.
    if (!leaves_.empty() && underfull(*leaves_.back(), limits_)) {
        const Nodes joined = join_same(leaves_.back(), leaf, limits_);
        leaves_.pop_back();
        leaves_.insert(leaves_.end(), joined.begin(), joined.end());
        return;
    }
    leaves_.push_back(std::move(leaf));
}

Rope Rope::Builder::finish() {
    Nodes level = std::move(leaves_);
    leaves_.clear();
    if (level.empty()) return Rope(limits_);
    if (level.size() >= 2 && underfull(*level.back(), limits_)) {
        const Nodes last = join_same(level[level.size() - 2], level.back(), limits_);
        level.resize(level.size() - 2);
        level.insert(level.end(), last.begin(), last.end());
    }
    while (level.size() > 1) {
        const size_t n = level.size();
        const size_t groups = (n + limits_.max_children - 1) / limits_.max_children;
        Nodes next;
        next.reserve(groups);
        size_t start = 0;
        for (size_t g = 0; g < groups; ++g) {
            const size_t count = n / groups + (g < n % groups ? 1 : 0);
            next.push_back(make_inner(Nodes(level.begin() + static_cast<std::ptrdiff_t>(start),
                                            level.begin() + static_cast<std::ptrdiff_t>(start + count))));
            start += count;
        }
        level = std::move(next);
    }
    return Rope(level.front(), limits_);
}

}  // namespace quillory_lib::services::rope_document
