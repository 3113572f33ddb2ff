// The per-user file `recent-projects.json`: read strictly (anything malformed is the
// empty list), written whole and atomically, and changed only in locked
// load-change-save cycles so that windows and the pruning task never lose each
// other's changes. A file that is there but does not read is never written over.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/recent/recent.h"
#include "models/app_error.h"

namespace quillory_lib::commands::recent::store {

using RecentList = std::vector<RecentProject>;

// The data root joined with "recent-projects.json".
std::filesystem::path recent_projects_path();

// Never fails: a missing, unreadable or malformed file is the empty list.
RecentList load_recent_projects();

// The file's text: two-space indent, every key of every entry, no final newline.
std::string recent_projects_text(const RecentList& list);

// What a cycle does with a file that exists but does not read.
enum class Unreadable {
    // A damaged file (not UTF-8, not the expected JSON) is renamed aside as
    // "recent-projects.json.corrupt-{unix seconds}" and the change starts from the
    // empty list; a file that cannot be read at all fails the cycle with its I/O error.
    SetAside,
    // The change is not run and nothing is written.
    Skip,
};

// The change edits the list and answers whether to save it (false: leave the file as
// it is). Runs under the store's lock; answers the list as saved, or nullopt when
// nothing was written.
using Change = std::function<AppResult<bool>(RecentList&)>;
AppResult<std::optional<RecentList>> update_recent_projects(const Change& change, Unreadable unreadable);

}  // namespace quillory_lib::commands::recent::store
