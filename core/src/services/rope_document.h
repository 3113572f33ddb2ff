// Large documents held as ropes for the large-file editor: opened, read by line ranges,
// edited at character offsets and saved without the whole text crossing the command
// boundary. Documents are shared by every window and keyed by the path text given to
// `rope_open`, exactly as given.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "models/app_error.h"
#include "models/wire/wire.h"
#include "services/rope_document/rope.h"

namespace quillory_lib::services::rope_document {

// A range of lines actually returned, after the request was limited to the document.
struct ViewportContent {
    std::string text;
    uint64_t start_line = 0;  // from 0
    uint64_t end_line = 0;    // exclusive, never beyond total_lines
    uint64_t total_lines = 0;
    bool operator==(const ViewportContent&) const = default;
};

struct RopeDocumentMeta {
    std::string file_id;  // the path text the document is held under
    uint64_t total_lines = 0;
    uint64_t total_bytes = 0;
    bool operator==(const RopeDocumentMeta&) const = default;
};

inline constexpr const char* kLogTarget = "quillory_lib::services::rope_document";

struct RopeDocument {
    std::string path;
    Rope rope;
    uint64_t edit_count = 0;
    bool dirty = false;
    uint64_t serial = 0;  // tells a reopened document from the one a running save started from
};

struct RopeDocumentState {
    std::mutex mutex;
    std::unordered_map<std::string, RopeDocument> documents;
    uint64_t next_serial = 1;
    // Saves of one document run one after another, so the newest text is the one left on disk.
    std::array<std::mutex, 16> save_locks;
};

// Reads a whole UTF-8 file into a rope. "IO error: {}" when it cannot be opened;
// "Failed to load rope: {}" when it cannot be read or is not valid UTF-8.
AppResult<Rope> load_rope(const std::string& path);

// Loads the file as a new, clean document. A document under the same path text with
// unsaved edits is kept as it is, and its meta is answered.
AppResult<RopeDocumentMeta> rope_open(const std::string& path, RopeDocumentState& state);
AppResult<ViewportContent> rope_get_lines(const std::string& file_id, uint64_t start_line, uint64_t end_line,
                                          RopeDocumentState& state);
// Answers the line count after the edit.
AppResult<uint64_t> rope_apply_edit(const std::string& file_id, uint64_t from_char, uint64_t to_char,
                                    const std::string& insert, RopeDocumentState& state);
AppResult<void> rope_save(const std::string& file_id, RopeDocumentState& state);
AppResult<void> rope_close(const std::string& file_id, RopeDocumentState& state);
AppResult<uint64_t> rope_line_to_char(const std::string& file_id, uint64_t line, RopeDocumentState& state);

}  // namespace quillory_lib::services::rope_document

namespace quillory_lib::models::wire {

template <>
struct Record<services::rope_document::ViewportContent> {
    using T = services::rope_document::ViewportContent;
    static constexpr const char* name = "ViewportContent";
    static constexpr const char* module = "quillory_lib::services::rope_document";
    static auto fields() {
        return std::tuple{required("text", &T::text).with_doc(" The text content for the requested line range"),
                          required("start_line", &T::start_line).with_doc(" Actual start line (0-indexed)"),
                          required("end_line", &T::end_line).with_doc(" Actual end line (exclusive, 0-indexed)"),
                          required("total_lines", &T::total_lines).with_doc(" Total lines in document (can change after edits)")};
    }
};

template <>
struct Record<services::rope_document::RopeDocumentMeta> {
    using T = services::rope_document::RopeDocumentMeta;
    static constexpr const char* name = "RopeDocumentMeta";
    static constexpr const char* module = "quillory_lib::services::rope_document";
    static auto fields() {
        return std::tuple{required("file_id", &T::file_id), required("total_lines", &T::total_lines),
                          required("total_bytes", &T::total_bytes)};
    }
};

}  // namespace quillory_lib::models::wire
