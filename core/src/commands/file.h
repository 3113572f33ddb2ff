// Commands of the workspace files.
#pragma once

#include <mutex>

namespace quillory_lib::commands::file {

// The encoding each file was read in, so a save writes it back the same way.
struct EncodingState {
    std::mutex mutex;
};

}  // namespace quillory_lib::commands::file
