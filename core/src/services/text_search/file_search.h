// Searching many files for one query on several threads: files are read and searched
// ahead in parallel, while their hits come back in the order the files were given and
// are cut at the limit exactly where reading them one after another would stop.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace quillory_lib::services::text_search {

struct FileHit {
    size_t line_number;
    std::string line;
    size_t start_utf16;
    size_t end_utf16;
};

struct FileHits {
    size_t file;  // the index of the file in the order given
    std::vector<FileHit> hits;
};

class FileSearch {
public:
    // `lowered_query` as search_lower lowers it, not empty.
    FileSearch(std::string lowered_query, size_t limit);
    ~FileSearch();
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    // Queues the next file. False once the files before it already hold `limit` hits:
    // give no more. A file that cannot be read, or is not UTF-8, has no hits.
    bool add(std::string path);

    // Waits for the queued files and answers the hits of each file that has some, in
    // file order, `limit` hits at most in all. Call once, after the last add.
    std::vector<FileHits> finish();

    struct State;

private:
    std::shared_ptr<State> state_;
    bool finished_ = false;
};

}  // namespace quillory_lib::services::text_search
