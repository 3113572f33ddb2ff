// The commands that hand the first window what the first launch's command line named.
#pragma once

#include <string>
#include <vector>

#include "lib/pending.h"
#include "models/app_core.h"

namespace quillory_lib {

// Each takes the whole queue, so only the first window to ask receives anything.
std::vector<models::PendingFile> get_pending_open_files(PendingOpenFiles& state);
std::vector<std::string> get_pending_open_projects(PendingOpenProjects& state);

}  // namespace quillory_lib
