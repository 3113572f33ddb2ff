// File-open routing between windows.
#pragma once

#include <cstdint>
#include <mutex>

namespace quillory_lib::services::file_routing {

struct FileRoutingState {
    std::mutex mutex;
    uint64_t next_bid_id = 1;
};

}  // namespace quillory_lib::services::file_routing
