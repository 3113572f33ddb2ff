/*
 * Implements the recent-projects commands on store.h's locked load-change-save cycle: each command
 * that edits passes a lambda to `change`, which runs it with Unreadable::SetAside, so a damaged
 * file is renamed aside and the edit starts from the empty list. `sorts_before` is the one
 * ordering used, and every edit except removal re-sorts before saving. get_recent_projects loads
 * without the lock, sorts, and hands a copy to a background task. That task prunes vanished paths
 * in its own cycle with Unreadable::Skip and emits the new list only when it removed something.
 */
#include "commands/recent/recent.h"

#include <algorithm>
#include <chrono>
#include <set>

#include <fmt/format.h>

#include "commands/recent/store.h"
#include "framework/runtime.h"
#include "models/wire/wire.h"
#include "services/store_file.h"

namespace quillory_lib::commands::recent {

namespace {

using store::RecentList;
using store::Unreadable;

// Ordering for stable_sort: a pinned entry wins, then within a pin group an entry with a rank
// precedes one without, ranked pairs compare by rank, and anything still tied falls to
// last_opened; e.g. {pinned, no rank} precedes {unpinned, rank 0}.
bool sorts_before(const RecentProject& a, const RecentProject& b) {
    if (a.pinned != b.pinned) return a.pinned;
    if (a.sort_order.has_value() != b.sort_order.has_value()) return a.sort_order.has_value();
    // After the previous check both or neither have a rank, so testing `a` alone is enough before
    // dereferencing both.
    if (a.sort_order && *a.sort_order != *b.sort_order) return *a.sort_order < *b.sort_order;
    // As text, byte by byte: "999" is later than "1000".
    return b.last_opened < a.last_opened;
}

// Same decimal-seconds text that last_opened holds; because it is compared as text, order is only
// right while the values have equal digit counts.
std::string now_seconds() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// Iterator to the first entry whose path equals `path` exactly, or end() when there is none.
auto first_with(RecentList& list, const std::string& path) {
    return std::ranges::find(list, path, &RecentProject::path);
}

// The new entry, then the stored ones in stored order: pinned entries always stay, so
// the list grows past the limit only by pinned entries.
void cut_to_limit(RecentList& list) {
    // Example: 22 entries with the new one at front; kept takes it, then later entries until it
    // holds 20, so the last two go unless pinned, and a pinned 22nd makes the list 21 long.
    if (list.size() <= kMaxRecentProjects) return;
    RecentList kept;
    // Relies on add_recent_project having just inserted the new entry at the front.
    kept.push_back(std::move(list.front()));
    for (auto it = list.begin() + 1; it != list.end(); ++it)
        if (it->pinned || kept.size() < kMaxRecentProjects) kept.push_back(std::move(*it));
    list = std::move(kept);
}

// Reduces the cycle's answer to success or its error; failures from reading, setting aside,
// writing or the lambda itself all pass through, and the saved list is dropped.
AppResult<void> change(const store::Change& fn) {
    auto saved = store::update_recent_projects(fn, Unreadable::SetAside);
    if (!saved) return std::unexpected(saved.error());
    return {};
}

}  // namespace

void sort_recent_projects(std::vector<RecentProject>& list) { std::ranges::stable_sort(list, sorts_before); }

void prune_missing_recent_projects(const std::vector<RecentProject>& list, AppHandle* app) {
    std::set<std::string> missing;
    for (const auto& entry : list)
        if (!services::store_file::path_exists(entry.path)) missing.insert(entry.path);
    // `missing` comes from the caller's snapshot without the lock; each path is checked again
    // inside the cycle, so a folder that reappeared meanwhile stays.
    if (missing.empty()) return;

    // Re-read under the lock and drop only the missing paths, so an addition made since
    // the list was read is not written away.
    auto saved = store::update_recent_projects(
        [&](RecentList& stored) -> AppResult<bool> {
            const auto gone = [&](const RecentProject& e) {
                return missing.contains(e.path) && !services::store_file::path_exists(e.path);
            };
            // Nothing erased answers false, so the file is not rewritten and no event is sent.
            if (std::erase_if(stored, gone) == 0) return false;
            sort_recent_projects(stored);
            return true;
        },
        Unreadable::Skip);
    // No event when the cycle failed, was skipped over an unreadable file, removed nothing, or
    // there is no app handle; errors are not reported from this background path.
    if (!saved || !*saved || !app) return;
    // The first dereference unwraps the result, the second the optional list that was saved.
    app->emit(kRecentProjectsUpdated, models::wire::write(**saved));
}

AppResult<std::vector<RecentProject>> get_recent_projects(AppHandle* app) {
    // Read without the lock; a missing or malformed file yields the empty list, not an error.
    RecentList list = store::load_recent_projects();
    sort_recent_projects(list);
    // The list is captured by value so the task keeps its own copy after this returns.
    runtime::spawn([list, app] { prune_missing_recent_projects(list, app); });
    return list;
}

AppResult<void> add_recent_project(const std::string& path, const std::string& name) {
    return change([&](RecentList& list) -> AppResult<bool> {
        RecentProject entry{.path = path, .name = name, .last_opened = now_seconds()};
        // Re-adding an existing project keeps its pin and manual rank, while last_opened becomes
        // now.
        if (auto it = first_with(list, path); it != list.end()) {
            entry.pinned = it->pinned;
            entry.sort_order = it->sort_order;
        }
        // Removes every entry with this path, not only the first, so duplicates collapse into the
        // new one.
        std::erase_if(list, [&](const RecentProject& e) { return e.path == path; });
        // Must stay at the front before cut_to_limit, which always keeps the front entry.
        list.insert(list.begin(), std::move(entry));
        cut_to_limit(list);
        sort_recent_projects(list);
        return true;
    });
}

AppResult<void> remove_recent_project(const std::string& path) {
    return change([&](RecentList& list) -> AppResult<bool> {
        // Answers true even when the path was absent, so the file is still rewritten.
        std::erase_if(list, [&](const RecentProject& e) { return e.path == path; });
        return true;
    });
}

AppResult<void> set_project_pinned(const std::string& path, bool pinned) {
    return change([&](RecentList& list) -> AppResult<bool> {
        auto it = first_with(list, path);
        // The error ends the cycle before anything is written.
        if (it == list.end()) return std::unexpected(AppError::other(fmt::format("Project not in recents: {}", path)));
        it->pinned = pinned;
        sort_recent_projects(list);
        return true;
    });
}

AppResult<void> reorder_recent_projects(const std::vector<std::string>& ordered_paths) {
    return change([&](RecentList& list) -> AppResult<bool> {
        // Rank is the position in ordered_paths; unknown paths still use up an index and unnamed
        // entries keep their old rank, e.g. ["a","x","b"] with x absent gives a=0, b=2.
        for (size_t i = 0; i < ordered_paths.size(); ++i)
            if (auto it = first_with(list, ordered_paths[i]); it != list.end()) it->sort_order = static_cast<int64_t>(i);
        sort_recent_projects(list);
        return true;
    });
}

}  // namespace quillory_lib::commands::recent
