/*
 * Backs the recent list with a JSON file under the portable data root. read_file sorts the file
 * into missing, read, damaged or failed, and load_recent_projects keeps only the list, empty for
 * every state but Read. update_recent_projects holds one process-wide mutex across read, change
 * and write, so cycles in this process run one at a time. A damaged file is renamed aside only
 * once the change asks to save, just before the new text is written.
 */
#include "commands/recent/store.h"

#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "framework/logging.h"
#include "models/wire/wire.h"
#include "services/portable.h"
#include "services/store_file.h"

namespace quillory_lib::commands::recent::store {

namespace {

namespace portable = services::portable;
namespace store_file = services::store_file;

// A function-local static is built once on first use even across threads; it serializes cycles in
// this process only.
std::mutex& store_lock() {
    static std::mutex lock;
    return lock;
}

enum class ReadState { Missing, Read, Damaged, Failed };

struct ReadOutcome {
    ReadState state = ReadState::Missing;
    RecentList list;
    std::optional<AppError> error;  // Failed: why the file could not be read
};

ReadOutcome read_file(const std::filesystem::path& path) {
    // A missing file gives the default outcome: Missing with an empty list.
    if (!store_file::path_exists(path)) return {};
    auto text = store_file::read_text(path);
    if (!text) {
        // Bytes that are not UTF-8 are damage inside the file, not a failed read.
        if (text.error().detail == "stream did not contain valid UTF-8") return {.state = ReadState::Damaged};
        return {.state = ReadState::Failed, .error = text.error()};
    }
    auto list = models::wire::from_json_text<RecentList>(*text);
    // A parse failure is Damaged and its error detail is not kept.
    if (!list) return {.state = ReadState::Damaged};
    return {.state = ReadState::Read, .list = std::move(*list)};
}

// Keeps the damaged file's entries for the user to recover instead of dropping them.
AppResult<void> set_aside(const std::filesystem::path& path) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::filesystem::path aside = fmt::format("{}.corrupt-{}", path.string(), seconds);
    // With seconds 100 the names tried are "recent-projects.json.corrupt-100", then "-100-2",
    // "-100-3" and on until one is free.
    for (int n = 2; store_file::path_exists(aside); ++n) aside = fmt::format("{}.corrupt-{}-{}", path.string(), seconds, n);
    std::error_code ec;
    // The non-throwing overload; on failure the cycle stops before writing, so the damaged file
    // stays in place.
    std::filesystem::rename(path, aside, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    logging::warn("quillory_lib::commands::recent", "Unreadable recent projects file set aside",
                  {logging::Field("path", aside.string())});
    return {};
}

}  // namespace

std::filesystem::path recent_projects_path() { return portable::portable_data_root() / "recent-projects.json"; }

RecentList load_recent_projects() {
    auto outcome = read_file(recent_projects_path());
    return std::move(outcome.list);
}

std::string recent_projects_text(const RecentList& list) { return models::wire::to_pretty(models::wire::write(list)); }

AppResult<std::optional<RecentList>> update_recent_projects(const Change& change, Unreadable unreadable) {
    std::lock_guard guard(store_lock());
    const auto path = recent_projects_path();
    ReadOutcome current = read_file(path);
    // Skip returns nullopt for both states without running the change; SetAside goes on for
    // Damaged with the empty list and fails on Failed.
    if (current.state == ReadState::Failed || current.state == ReadState::Damaged) {
        if (unreadable == Unreadable::Skip) return std::nullopt;
        if (current.state == ReadState::Failed) return std::unexpected(*current.error);
    }

    RecentList list = std::move(current.list);
    auto save = change(list);
    if (!save) return std::unexpected(save.error());
    // The change declined to save: nothing is written and a damaged file is not moved.
    if (!*save) return std::nullopt;

    // Moved aside before writing so the new text does not replace the damaged entries.
    if (current.state == ReadState::Damaged) {
        auto moved = set_aside(path);
        if (!moved) return std::unexpected(moved.error());
    }
    auto written = store_file::write_text(path, recent_projects_text(list));
    if (!written) return std::unexpected(written.error());
    return std::optional<RecentList>(std::move(list));
}

}  // namespace quillory_lib::commands::recent::store
