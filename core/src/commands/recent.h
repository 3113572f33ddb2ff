// The recent-projects commands: the sorted list, additions that move a project to the
// front, pins, manual order, removal, and the background pruning of entries whose
// folder has gone, announced to every window with "recent-projects-updated".
#pragma once

#include <string>
#include <vector>

#include "framework/app_handle.h"
#include "models/app_error.h"
#include "models/recent.h"

namespace quillory_lib::commands::recent {

inline constexpr const char* kRecentProjectsUpdated = "recent-projects-updated";
// Beyond this an addition drops the unpinned entries opened longest ago.
inline constexpr size_t kMaxRecentProjects = 20;

// Pinned first, then entries with a manual rank (smaller first), then by `last_opened`
// descending compared as text. Stable.
void sort_recent_projects(std::vector<RecentProject>& list);

// Drops the entries of `list` whose path no longer exists from the stored list and,
// when any went, saves it and sends the remaining sorted list to every window.
void prune_missing_recent_projects(const std::vector<RecentProject>& list, AppHandle* app);

// The sorted list; starts the pruning task in the background.
AppResult<std::vector<RecentProject>> get_recent_projects(AppHandle* app);
AppResult<void> add_recent_project(const std::string& path, const std::string& name);
AppResult<void> remove_recent_project(const std::string& path);
AppResult<void> set_project_pinned(const std::string& path, bool pinned);
AppResult<void> reorder_recent_projects(const std::vector<std::string>& ordered_paths);

}  // namespace quillory_lib::commands::recent
