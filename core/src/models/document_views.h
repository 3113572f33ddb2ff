// What the large-document service reports about an open document, and the payload
// of "file-renamed". Built by the core and only sent.
#pragma once

#include <cstdint>
#include <string>

#include "models/wire.h"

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

}  // namespace quillory_lib::services::rope_document

namespace quillory_lib::models::file_state {

// Told to every window, the one that renamed or moved the entry included.
struct FileRenamedPayload {
    std::string old_path;
    std::string new_path;
    bool operator==(const FileRenamedPayload&) const = default;
};

}  // namespace quillory_lib::models::file_state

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

template <>
struct Record<file_state::FileRenamedPayload> {
    using T = file_state::FileRenamedPayload;
    static constexpr const char* name = "FileRenamedPayload";
    static constexpr const char* module = "quillory_lib::models::file_state";
    static auto fields() { return std::tuple{required("old_path", &T::old_path), required("new_path", &T::new_path)}; }
};

}  // namespace quillory_lib::models::wire
