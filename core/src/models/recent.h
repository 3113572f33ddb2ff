// An entry of the recent-projects list (`recent-projects.json`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/wire.h"
#include "models/wire_marks.h"

namespace quillory_lib::commands::recent {

// One recent-projects entry. last_opened compares as text, so two values of equal length order by
// time, while "99" sorts after "100".
struct RecentProject {
    std::string path;  // the entry's identity, compared exactly
    std::string name;
    std::string last_opened;  // whole Unix seconds as decimal text, compared as text
    bool pinned = false;
    // nullopt means no manual rank; a file without the key reads as nullopt.
    std::optional<int64_t> sort_order;
    bool operator==(const RecentProject&) const = default;
};

}  // namespace quillory_lib::commands::recent

namespace quillory_lib::models::wire {

template <>
struct Record<commands::recent::RecentProject> {
    using T = commands::recent::RecentProject;
    static constexpr const char* name = "RecentProject";
    static constexpr const char* module = "quillory_lib::commands::recent";
    static auto fields() {
        // path, name and last_opened must be present; pinned and sort_order may be missing.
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
