// Files and folders named on the first launch's command line, waiting for the first
// window to take them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "models/app_core.h"

namespace quillory_lib {

struct PendingOpenFiles {
    std::mutex mutex;
    std::vector<models::PendingFile> files;
};

struct PendingOpenProjects {
    std::mutex mutex;
    std::vector<std::string> folders;
};

}  // namespace quillory_lib
