// Large documents held as ropes for the large-file editor.
#pragma once

#include <mutex>

namespace quillory_lib::services::rope_document {

struct RopeDocumentState {
    std::mutex mutex;
};

}  // namespace quillory_lib::services::rope_document
