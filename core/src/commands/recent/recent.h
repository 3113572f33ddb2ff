// The recent-projects commands: the sorted list, additions that move a project to the
// front, pins, manual order, removal, and the background pruning of entries whose
// folder has gone, announced to every window with "recent-projects-updated". Also an
// entry of the list (`recent-projects.json`), which store.h reads and writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/app_handle.h"
#include "models/app_error.h"
#include "models/wire/marks.h"
#include "models/wire/wire.h"

namespace quillory_lib::commands::recent {

struct RecentProject {
    std::string path;  // the entry's identity, compared exactly
    std::string name;
    std::string last_opened;  // whole Unix seconds as decimal text, compared as text
    bool pinned = false;
    std::optional<int64_t> sort_order;
    bool operator==(const RecentProject&) const = default;
};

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

namespace quillory_lib::models::wire {

template <>
struct Record<commands::recent::RecentProject> {
    using T = commands::recent::RecentProject;
    static constexpr const char* name = "RecentProject";
    static constexpr const char* module = "quillory_lib::commands::recent";
    static auto fields() {
        return std::tuple{
            required("path", &T::path),
            required("name", &T::name),
            required("last_opened", &T::last_opened),
            defaulted("pinned", &T::pinned)
                .with_doc(" `true` keeps the project above all unpinned ones. Optional in the\n"
                          " persisted JSON so pre-existing files deserialize cleanly."),
            defaulted_nullable("sort_order", &T::sort_order)
                .with_doc(" Manual rank within the pinned / unpinned group. Smaller = earlier.\n"
                          " `None` falls back to `last_opened` order. Optional for back-compat."),
        };
    }
};

}  // namespace quillory_lib::models::wire
