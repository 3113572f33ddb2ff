// Draining the start-up queues: swap under the lock, so the lock is held only for that.
#include "lib/pending_opens.h"

#include <mutex>
#include <utility>

namespace quillory_lib {

std::vector<models::PendingFile> get_pending_open_files(PendingOpenFiles& state) {
    std::vector<models::PendingFile> taken;
    std::lock_guard lock(state.mutex);
    taken.swap(state.files);
    return taken;
}

std::vector<std::string> get_pending_open_projects(PendingOpenProjects& state) {
    std::vector<std::string> taken;
    std::lock_guard lock(state.mutex);
    taken.swap(state.folders);
    return taken;
}

}  // namespace quillory_lib
