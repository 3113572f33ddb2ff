// The bridge to the agent command-line program.
#pragma once

#include <mutex>

namespace quillory_lib::commands::claude_bridge {

struct ClaudeBridgeState {
    std::mutex sessions_mutex;
    std::mutex detection_mutex;
};

}  // namespace quillory_lib::commands::claude_bridge
