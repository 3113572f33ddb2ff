// Saving a document: a snapshot of its rope is taken under the lock (a pointer copy, the
// tree is shared) and written chunk by chunk without it, so edits go on meanwhile and the
// text is never gathered into one block.
#include <functional>

#include <fmt/format.h>

#include "framework/logging.h"
#include "services/atomic_write.h"
#include "services/rope_document.h"

namespace quillory_lib::services::rope_document {
namespace {

constexpr size_t kWriteBatch = 1 << 20;

}  // namespace

AppResult<void> rope_save(const std::string& file_id, RopeDocumentState& state) {
    std::lock_guard serial(state.save_locks[std::hash<std::string>{}(file_id) % state.save_locks.size()]);

    Rope text;
    std::string path;
    uint64_t mark = 0, document = 0;
    {
        std::lock_guard lock(state.mutex);
        const auto it = state.documents.find(file_id);
        if (it == state.documents.end())
            return std::unexpected(AppError::other(fmt::format("Rope document not found: {}", file_id)));
        text = it->second.rope;
        path = it->second.path;
        mark = it->second.edit_count;
        document = it->second.serial;
    }

    const uint64_t lines = text.len_lines();
    const uint64_t bytes = text.len_bytes();
    // Lines as LF alone ends them, the form most tools count; it can differ from `lines`.
    const uint64_t lf_lines = text.count_lf() + (bytes > 0 && text.back_byte() != '\n' ? 1 : 0);
    logging::info(kLogTarget,
                  fmt::format("[rope_save] file={}, rope_lines={}, text_bytes={}, text_lines={}", path, lines, bytes, lf_lines));

    const auto written = atomic_write::atomic_write_pieces(path, [&](const atomic_write::PieceSink& sink) {
        // Chunks go out gathered into large writes: one call per chunk would cost more than the copy.
        std::string batch;
        batch.reserve(kWriteBatch);
        const bool taken = text.for_each_chunk([&](std::string_view chunk) {
            if (batch.size() + chunk.size() > kWriteBatch) {
                if (!sink(batch)) return false;
                batch.clear();
            }
            batch += chunk;
            return true;
        });
        if (taken && !batch.empty()) sink(batch);
    });
    if (!written) return std::unexpected(AppError::io_errno(written.error().err));
    logging::info(kLogTarget, fmt::format("[rope_save] DONE: wrote {} bytes, {} lines to {}", bytes, lines, path));

    std::lock_guard lock(state.mutex);
    const auto it = state.documents.find(file_id);
    if (it != state.documents.end() && it->second.serial == document && it->second.edit_count == mark)
        it->second.dirty = false;
    return {};
}

}  // namespace quillory_lib::services::rope_document
