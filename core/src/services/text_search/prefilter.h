// The raw-byte prefilter of the search: finds, without lowering anything, the places in
// a text where a hit could start its query's rarest character, and tells for each
// whether its line must be searched in full. It may let through places that turn out
// not to hit, never the other way round: a hit's pivot character comes from some code
// point whose lowering holds it, and every such code point is looked for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillory_lib::services::text_search {

class Prefilter {
public:
    // `lowered_query` is valid UTF-8, lowered as search_lower does, and not empty.
    explicit Prefilter(std::string_view lowered_query);

    // False when no character of the query makes a narrow enough filter; the caller then
    // searches every line.
    bool usable() const { return usable_; }

    // The first place at or after `from` holding a code point that can lower to the
    // pivot; `text.size()` when there is none.
    size_t next_candidate(std::string_view text, size_t from) const;

    // Whether the line around candidate `at` (as next_candidate answered it) may hold a
    // hit and must be searched: false only when no hit can use the pivot found there.
    bool worth_verifying(std::string_view text, size_t at) const;

private:
    struct Variant {
        std::string bytes;  // a code point whose lowering holds the pivot, as UTF-8
        size_t anchor;      // the byte of it the scan looks for
        bool aligned;       // it lowers to exactly the pivot, keeping its length
    };
    const Variant* variant_at(std::string_view text, size_t anchor_at) const;
    bool lowers_to_query_at(std::string_view text, size_t start) const;
    bool keeps_offsets_around(std::string_view text, size_t from, size_t to) const;

    std::string q_;
    bool usable_ = false;
    size_t pivot_at_ = 0;  // byte offset of the pivot character in the query
    size_t reach_ = 0;     // how far from its pivot a hit's code points can lie, in text bytes
    std::vector<Variant> variants_;
    std::array<uint8_t, 4> anchors_{};
    size_t anchor_count_ = 0;
};

}  // namespace quillory_lib::services::text_search
