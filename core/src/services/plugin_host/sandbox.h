// The loaded plugins and their script runtimes.
#pragma once

#include <mutex>

namespace quillory_lib::services::plugin_host::sandbox {

struct PluginHostState {
    std::mutex mutex;
};

}  // namespace quillory_lib::services::plugin_host::sandbox
