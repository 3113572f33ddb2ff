/*
 * Lowers every non-surrogate code point once with search_lower::append_lower and keeps three views
 * of the results: a bitset of code points that lower to a single code point of the same UTF-8
 * length, a per-lead-byte summary of that bitset, and a reverse map from each character of a
 * lowering to the code points that produced it. get() builds the table on first use as a
 * function-local static. preimages combines the reverse map with a fresh lowering of the asked
 * character itself.
 */
#include "services/text_search/lowering_index.h"

#include <string>

#include "services/search_lower.h"

namespace quillory_lib::services::text_search {
namespace {

// One past the last code point; the bitset holds kEnd / 64 = 17408 words of 64 bits.
constexpr char32_t kEnd = 0x110000;

bool is_surrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

size_t utf8_length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// The code points of valid UTF-8 (as append_lower writes it).
std::vector<char32_t> decode_all(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<uint8_t>(s[i]);
        const size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
        // The lead byte's payload bits: 0x7F >> 2 = 0x1F keeps five bits for a two-byte sequence,
        // 0x0F four for three, 0x07 three for four; continuation bytes are not checked, which is
        // why only append_lower output is passed in.
        char32_t cp = len == 1 ? b0 : b0 & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<uint8_t>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

}  // namespace

const LoweringIndex& LoweringIndex::get() {
    static const LoweringIndex index;
    return index;
}

LoweringIndex::LoweringIndex() : keeps_(kEnd / 64, 0) {
    std::string lowered;
    for (char32_t cp = 0; cp < kEnd; ++cp) {
        if (is_surrogate(cp)) continue;
        lowered.clear();
        search_lower::append_lower(cp, lowered);
        const auto chars = decode_all(lowered);
        // Bit cp & 63 of word cp >> 6; a two-byte letter whose lowering is one two-byte letter
        // sets its bit, a one-to-many lowering never does.
        if (chars.size() == 1 && utf8_length(chars[0]) == utf8_length(cp)) keeps_[cp >> 6] |= uint64_t{1} << (cp & 63);
        // Code points that are their own lowering are left out of the map; preimages adds x back
        // itself.
        if (chars.size() == 1 && chars[0] == cp) continue;
        for (char32_t x : chars) {
            auto& from = lowered_from_[x];
            // Code points arrive in ascending order, so each list stays sorted, and checking only
            // back() keeps a lowering that holds x twice from adding cp twice.
            if (from.empty() || from.back() != cp) from.push_back(cp);
        }
    }
    auto all_keep = [&](char32_t first, char32_t last) {
        for (char32_t cp = first; cp <= last; ++cp) {
            if (!is_surrogate(cp) && !keeps_length(cp)) return false;
        }
        return true;
    };
    for (unsigned b = 0; b < 0x80; ++b) lead_keeps_[b] = true;
    // Lead 0xC3 covers U+00C0 to U+00FF; leads 0xC0, 0xC1 and 0xF5 to 0xFF stay false, as they
    // start no valid sequence.
    for (unsigned lead = 0xC2; lead <= 0xDF; ++lead) lead_keeps_[lead] = all_keep((lead & 0x1F) << 6, ((lead & 0x1F) << 6) + 0x3F);
    for (unsigned lead = 0xE0; lead <= 0xEF; ++lead) {
        const char32_t first = (lead & 0x0F) << 12;
        // Lead 0xE0 would start at 0, but its valid sequences begin at U+0800; for lead 0xED the
        // surrogates are skipped by all_keep.
        lead_keeps_[lead] = all_keep(std::max<char32_t>(first, 0x800), first + 0xFFF);
    }
    for (unsigned lead = 0xF0; lead <= 0xF4; ++lead) {
        const char32_t first = (lead & 0x07) << 18;
        // Lead 0xF4 would reach past U+10FFFF, so its range is cut at kEnd - 1.
        lead_keeps_[lead] = all_keep(std::max<char32_t>(first, 0x10000), std::min<char32_t>(first + 0x3FFFF, kEnd - 1));
    }
}

std::vector<char32_t> LoweringIndex::preimages(char32_t x) const {
    std::vector<char32_t> out;
    std::string lowered;
    if (x < kEnd && !is_surrogate(x)) {
        search_lower::append_lower(x, lowered);
        const auto chars = decode_all(lowered);
        if (chars.size() == 1 && chars[0] == x) out.push_back(x);
    }
    if (const auto it = lowered_from_.find(x); it != lowered_from_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    return out;
}

}  // namespace quillory_lib::services::text_search
