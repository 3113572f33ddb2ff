// Project search: a literal, case-insensitive search through the text files of a folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/app_error.h"
#include "models/wire/wire.h"

namespace quillory_lib::commands::file {

struct SearchMatch {
    std::string file_path;
    std::string file_name;
    uint64_t line_number = 0;
    std::string line_text;
    uint64_t match_start = 0;  // UTF-16 code units of line_text before the hit
    uint64_t match_end = 0;    // ... before the hit's end
    bool operator==(const SearchMatch&) const = default;
};
// Hits, not lines or files: the panel says when the list is full.
inline constexpr size_t kSearchResultLimit = 200;

// Hits of `query` in the searchable files below `dir_path`, in walk, line and position
// order. Unreadable and non-UTF-8 files only make the result smaller.
AppResult<std::vector<SearchMatch>> search_in_project(const std::string& dir_path, const std::string& query);

}  // namespace quillory_lib::commands::file

namespace quillory_lib::models::wire {

template <>
struct Record<commands::file::SearchMatch> {
    using T = commands::file::SearchMatch;
    static constexpr const char* name = "SearchMatch";
    static constexpr const char* module = "quillory_lib::commands::file";
    static auto fields() {
        return std::tuple{required("file_path", &T::file_path),     required("file_name", &T::file_name),
                          required("line_number", &T::line_number), required("line_text", &T::line_text),
                          required("match_start", &T::match_start), required("match_end", &T::match_end)};
    }
};

}  // namespace quillory_lib::models::wire
