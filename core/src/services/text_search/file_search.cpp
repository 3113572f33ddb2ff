#include "services/text_search/file_search.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/runtime.h"
#include "services/encoding.h"
#include "services/text_search/text_search.h"

namespace quillory_lib::services::text_search {

struct FileSearch::State {
    State(std::string q, size_t limit) : search(std::move(q)), limit(limit) {}

    const Search search;
    const size_t limit;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> paths;
    std::vector<std::optional<std::vector<FileHit>>> results;
    size_t next = 0;         // the next file to take
    size_t in_order = 0;     // files before this one have all been searched
    size_t hits_before = 0;  // hits in those files
    bool full = false;       // they hold the limit: nothing after them counts
    bool closed = false;     // no more files will come
    size_t running = 0;

    void work();
};

namespace {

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

std::vector<FileHit> search_file(const Search& search, size_t limit, const std::string& path, std::string& content,
                                 std::string& scratch) {
    std::vector<FileHit> hits;
    if (!read_whole(path, content)) return hits;
    const SearchOutcome outcome = search.run(content, scratch, [&](const Hit& h) {
        hits.push_back({h.line_number, std::string(h.line), h.start_utf16, h.end_utf16});
        return hits.size() < limit;
    });
    // Only a text that is UTF-8 throughout is searched; one without hits needs no check.
    if (outcome == SearchOutcome::NotUtf8 || (!hits.empty() && !encoding::is_valid_utf8(content))) hits.clear();
    return hits;
}

unsigned helper_count() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1; }

}  // namespace

void FileSearch::State::work() {
    std::string content, scratch;
    std::unique_lock lock(mutex);
    ++running;
    for (;;) {
        changed.wait(lock, [&] { return full || next < paths.size() || closed; });
        if (full || next >= paths.size()) break;
        const size_t index = next++;
        const std::string path = paths[index];
        lock.unlock();
        auto hits = search_file(search, limit, path, content, scratch);
        lock.lock();
        results[index] = std::move(hits);
        while (!full && in_order < results.size() && results[in_order]) {
            hits_before += results[in_order++]->size();
            full = hits_before >= limit;
        }
        changed.notify_all();
    }
    --running;
    changed.notify_all();
}

FileSearch::FileSearch(std::string lowered_query, size_t limit)
    : state_(std::make_shared<State>(std::move(lowered_query), limit)) {
    // The calling thread walks the folders meanwhile and joins in once the walk is done.
    for (unsigned i = helper_count(); i > 0; --i) asio::post(runtime::blocking_pool(), [s = state_] { s->work(); });
}

FileSearch::~FileSearch() {
    if (!finished_) (void)finish();
}

bool FileSearch::add(std::string path) {
    std::lock_guard lock(state_->mutex);
    if (state_->full) return false;
    state_->paths.push_back(std::move(path));
    state_->results.emplace_back();
    state_->changed.notify_one();
    return true;
}

std::vector<FileHits> FileSearch::finish() {
    finished_ = true;
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        s.closed = true;
        s.changed.notify_all();
    }
    s.work();
    std::unique_lock lock(s.mutex);
    // Helpers that never started find nothing left and touch nothing of ours.
    s.changed.wait(lock, [&] { return s.running == 0; });
    std::vector<FileHits> out;
    size_t total = 0;
    for (size_t i = 0; i < s.in_order && total < s.limit; ++i) {
        auto& hits = *s.results[i];
        if (hits.empty()) continue;
        if (hits.size() > s.limit - total) hits.resize(s.limit - total);
        total += hits.size();
        out.push_back({i, std::move(hits)});
    }
    return out;
}

}  // namespace quillory_lib::services::text_search
