// The synchronous rope commands. They run on the main thread, so each holds the state's
// lock only for its own lookup and tree work, and drops replaced documents after unlocking.
#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "framework/logging.h"
#include "services/rope_document.h"

namespace quillory_lib::services::rope_document {
namespace {

// The error every command gives for a file_id that no open document is held under.
AppError not_found(const std::string& file_id) { return AppError::other(fmt::format("Rope document not found: {}", file_id)); }

RopeDocumentMeta meta_of(const std::string& file_id, const RopeDocument& doc) {
    return {.file_id = file_id, .total_lines = doc.rope.len_lines(), .total_bytes = doc.rope.len_bytes()};
}

// Loading the file again would drop the edits: the caller closes the document first to
// get the file's own text.
RopeDocumentMeta keep_dirty(const std::string& path, const RopeDocument& doc) {
    logging::warn(kLogTarget,
                  fmt::format("[rope_open] file={} has unsaved edits; kept them instead of loading the file again", path));
    return meta_of(path, doc);
}

// Checks under the lock for unsaved edits, so rope_open can answer them without reading the file;
// an absent or clean document gives nullopt.
std::optional<RopeDocumentMeta> dirty_document(RopeDocumentState& state, const std::string& path) {
    std::lock_guard lock(state.mutex);
    const auto it = state.documents.find(path);
    if (it == state.documents.end() || !it->second.dirty) return std::nullopt;
    return keep_dirty(path, it->second);
}

}  // namespace

AppResult<RopeDocumentMeta> rope_open(const std::string& path, RopeDocumentState& state) {
    // The lock is not held while the file loads, so commands on other documents keep running;
    // because the map may change meanwhile, it is checked again below.
    if (auto kept = dirty_document(state, path)) return *kept;
    auto rope = load_rope(path);
    if (!rope) return std::unexpected(rope.error());

    // Declared before the lock guard, so the old document is destroyed only after the lock is
    // released.
    RopeDocument replaced;
    std::lock_guard lock(state.mutex);
    auto [it, inserted] = state.documents.try_emplace(path);
    if (!inserted) {
        // Edits made while the file was loading win, and the freshly loaded rope is dropped.
        if (it->second.dirty) return keep_dirty(path, it->second);
        replaced = std::exchange(it->second, RopeDocument{});
    }
    // Each open takes a new serial, so a save that started from an earlier document can tell it
    // was replaced; edit_count and dirty start at zero and false.
    it->second = RopeDocument{.path = path, .rope = std::move(*rope), .serial = state.next_serial++};
    return meta_of(path, it->second);
}

AppResult<ViewportContent> rope_get_lines(const std::string& file_id, uint64_t start_line, uint64_t end_line,
                                          RopeDocumentState& state) {
    std::lock_guard lock(state.mutex);
    const auto it = state.documents.find(file_id);
    if (it == state.documents.end()) return std::unexpected(not_found(file_id));
    const Rope& rope = it->second.rope;
    const uint64_t total = rope.len_lines();
    // Both bounds are clamped to the document. With 10 lines, a request for 50..60 gives start 9
    // and end 10: the last line only.
    const uint64_t start = std::min(start_line, total - 1);
    const uint64_t end = std::min(end_line, total);
    // A reversed request such as 5..3 answers empty text with start and end equal.
    if (start >= end) return ViewportContent{.text = "", .start_line = start, .end_line = start, .total_lines = total};
    // A request reaching the end slices to the last character, so the final line without a newline
    // is included; otherwise the slice stops where line end begins.
    const uint64_t to = end_line >= total ? rope.len_chars() : rope.line_to_char(end);
    return ViewportContent{.text = rope.slice(rope.line_to_char(start), to), .start_line = start, .end_line = end, .total_lines = total};
}

AppResult<uint64_t> rope_apply_edit(const std::string& file_id, uint64_t from_char, uint64_t to_char,
                                    const std::string& insert, RopeDocumentState& state) {
    Rope before;  // keeps the nodes the edit replaces until the lock is released
    std::lock_guard lock(state.mutex);
    const auto it = state.documents.find(file_id);
    if (it == state.documents.end()) return std::unexpected(not_found(file_id));
    RopeDocument& doc = it->second;
    const uint64_t len = doc.rope.len_chars();
    // Offsets are clamped to the length. With 100 characters, an edit of 90..500 replaces 90..100,
    // and one of 200..300 appends.
    const uint64_t from = std::min(from_char, len);
    const uint64_t to = std::min(to_char, len);
    before = doc.rope;
    // A reversed range removes nothing and inserts at `from`.
    doc.rope.replace(from, std::max(from, to), insert);
    ++doc.edit_count;
    doc.dirty = true;
    return doc.rope.len_lines();
}

AppResult<void> rope_close(const std::string& file_id, RopeDocumentState& state) {
    // Declared before the lock, so the extracted document is freed after unlocking. An unknown id
    // extracts an empty node and still succeeds.
    decltype(state.documents)::node_type closed;
    std::lock_guard lock(state.mutex);
    closed = state.documents.extract(file_id);
    return {};
}

AppResult<uint64_t> rope_line_to_char(const std::string& file_id, uint64_t line, RopeDocumentState& state) {
    std::lock_guard lock(state.mutex);
    const auto it = state.documents.find(file_id);
    if (it == state.documents.end()) return std::unexpected(not_found(file_id));
    const Rope& rope = it->second.rope;
    // A line past the end is clamped to the last line, whose first character offset is answered.
    return rope.line_to_char(std::min(line, rope.len_lines() - 1));
}

}  // namespace quillory_lib::services::rope_document
