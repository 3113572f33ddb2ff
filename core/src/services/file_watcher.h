// The project folder watcher and what it tracks.
#pragma once

#include <mutex>

namespace quillory_lib::services::file_watcher {

struct FileWatcherState {
    std::mutex mutex;        // the platform watcher and the watched roots
    std::mutex async_mutex;  // the event task's bookkeeping
};

}  // namespace quillory_lib::services::file_watcher
