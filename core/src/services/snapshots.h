// Project snapshots: the description of one snapshot (`metadata.json`).
#pragma once

#include <cstdint>
#include <string>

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
