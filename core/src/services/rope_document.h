// Large documents held as ropes for the large-file editor, and what the service reports
// about an open document. Built by the core and only sent.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "models/wire/wire.h"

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

struct RopeDocumentState {
    std::mutex mutex;
};

}  // namespace quillory_lib::services::rope_document

namespace quillory_lib::models::wire {

template <>
struct Record<services::rope_document::ViewportContent> {
    using T = services::rope_document::ViewportContent;
    static constexpr const char* name = "ViewportContent";
    static constexpr const char* module = "quillory_lib::services::rope_document";
    static auto fields() {
        return std::tuple{required("text", &T::text), required("start_line", &T::start_line),
                          required("end_line", &T::end_line), required("total_lines", &T::total_lines)};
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
