// What lower-casing does to each code point, read backwards: which code points lower to
// something holding a given character, and which keep their UTF-8 length. The search's
// raw-byte prefilter is built from it, so a line that lowering would make match is
// never passed over (the Kelvin sign lowers to "k", the dotted capital I to "i" and a
// combining dot). Built once from the same lowering the search uses.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace quillory_lib::services::text_search {

class LoweringIndex {
public:
    static const LoweringIndex& get();

    // Code points whose lowering holds `x`: `x` itself when it is its own lower case,
    // and every other code point that lowers to a text containing it.
    std::vector<char32_t> preimages(char32_t x) const;

    // Lowering gives one code point of the same UTF-8 length, so byte offsets hold.
    bool keeps_length(char32_t cp) const { return cp < 0x110000 && ((keeps_[cp >> 6] >> (cp & 63)) & 1); }

    // Every code point of the sequences this lead byte starts keeps its length (true
    // for the ASCII range too): a scan need not decode them.
    bool lead_keeps_length(uint8_t lead) const { return lead_keeps_[lead]; }

private:
    LoweringIndex();
    std::vector<uint64_t> keeps_;
    std::array<bool, 256> lead_keeps_{};
    std::unordered_map<char32_t, std::vector<char32_t>> lowered_from_;
};

}  // namespace quillory_lib::services::text_search
