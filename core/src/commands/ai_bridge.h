// The streaming HTTP bridge of the AI chat.
#pragma once

#include <mutex>

namespace quillory_lib::commands::ai_bridge {

struct AiBridgeState {
    std::mutex mutex;
};

}  // namespace quillory_lib::commands::ai_bridge
