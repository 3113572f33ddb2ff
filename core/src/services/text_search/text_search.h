// Finding a lowered query in a text, line by line: every hit (overlapping ones too) with
// its line and its offsets in UTF-16 code units of the line as stored, so the editor can
// mark it. Lines end at "\n", with one "\r" right before it removed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "services/text_search/prefilter.h"

namespace quillory_lib::services::text_search {

struct Hit {
    size_t line_number;     // from 1
    std::string_view line;  // without its line ending
    size_t start_utf16;
    size_t end_utf16;
};

// Returns false to stop the search.
using HitSink = std::function<bool(const Hit&)>;

enum class SearchOutcome {
    Finished,
    Stopped,  // the sink wanted no more
    NotUtf8,  // a line it had to read is not UTF-8; nothing more was reported
};

// A lowered query made ready once for many texts. Only lines where the raw-byte
// prefilter finds a place that can hit are lowered and searched in full.
class Search {
public:
    explicit Search(std::string lowered_query);

    // Reports the hits in `text` in order. It does not check the whole text: hits stand
    // only when the outcome is not NotUtf8 and the text is UTF-8 throughout, which the
    // caller checks once there is a hit (a text without hits needs no check).
    SearchOutcome run(std::string_view text, std::string& scratch, const HitSink& sink) const;

private:
    std::string q_;
    Prefilter prefilter_;
};

// Searches `text` for `lowered_query` (lowered as search_lower does). Returns false when
// `text` is not valid UTF-8, in which case nothing was reported. `scratch` is reused
// between calls to keep allocations down.
bool search_text(std::string_view text, std::string_view lowered_query, std::string& scratch, const HitSink& sink);

// The same search done line by line with an offset map per line; search_text takes it
// for texts whose lowering moves byte offsets. `text` must be valid UTF-8.
void search_lines(std::string_view text, std::string_view lowered_query, const HitSink& sink);

// UTF-16 code units of valid UTF-8 text.
size_t utf16_length(std::string_view utf8);

}  // namespace quillory_lib::services::text_search
