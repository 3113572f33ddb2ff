// Project snapshots: copies of a project's text files kept in the per-user store
// `snapshots/{project key}/snap-{seconds}/` under the data root, with the description
// of each snapshot in its `metadata.json`.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "models/app_error.h"
#include "models/wire/wire.h"

namespace quillory_lib::services::snapshots {

struct SnapshotMeta {
    std::string id;  // "snap-" and the timestamp
    std::string name;
    uint64_t timestamp = 0;  // whole Unix seconds
    uint64_t file_count = 0;
    uint64_t total_bytes = 0;
    bool operator==(const SnapshotMeta&) const = default;
};

using Clock = std::chrono::system_clock;
using TimeSource = std::function<Clock::time_point()>;

// {data root}/snapshots/{the 64 hex digits of the project key}; creates nothing.
std::string snapshot_dir(std::string_view project_dir);

// "snap-" followed by ASCII digits only, so an id never names a path outside the store;
// otherwise InvalidInput "Invalid snapshot ID: {id}".
AppResult<void> validate_snapshot_id(std::string_view id);

// Copies the project's text files (md, markdown, txt, json, jsonl, csv; nothing below a
// name beginning with ".", nothing of the data root) into a new snapshot and writes its
// metadata last. A snapshot folder is never reused: when the second is taken, the
// snapshot waits for the next one.
AppResult<SnapshotMeta> create(std::string_view project_dir, const std::string& name, const TimeSource& now = Clock::now);

// The snapshots whose `metadata.json` reads as a description, newest first (a stable
// sort, so equal times keep the store's listing order).
AppResult<std::vector<SnapshotMeta>> list(std::string_view project_dir);

// Writes every file of the snapshot back over the project, each one atomically so a
// failure leaves that file's previous content; files absent from the snapshot stay.
AppResult<void> restore(std::string_view project_dir, std::string_view id);

// Removes the snapshot's folder; a missing one is no error.
AppResult<void> remove(std::string_view project_dir, std::string_view id);

}  // namespace quillory_lib::services::snapshots

namespace quillory_lib::models::wire {

template <>
struct Record<services::snapshots::SnapshotMeta> {
    using T = services::snapshots::SnapshotMeta;
    static constexpr const char* name = "SnapshotMeta";
    static constexpr const char* module = "quillory_lib::services::snapshots";
    static auto fields() {
        return std::tuple{required("id", &T::id), required("name", &T::name), required("timestamp", &T::timestamp),
                          required("file_count", &T::file_count), required("total_bytes", &T::total_bytes)};
    }
};

}  // namespace quillory_lib::models::wire
