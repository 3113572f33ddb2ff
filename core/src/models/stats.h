// Writing statistics (the per-project `daily.json` and the overview the statistics
// panel shows) and the description of a project snapshot (`metadata.json`).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "models/wire.h"

namespace quillory_lib::services::writing_stats {

// One day's values as stored in daily.json. words_written is signed, so a day where 300 words were
// added and 500 removed stores -200.
struct DailyEntry {
    int64_t words_written = 0;  // negative when more was removed than added
    uint64_t time_minutes = 0;
    bool operator==(const DailyEntry&) const = default;
};

// `daily.json`: "YYYY-MM-DD" (UTC) to the day's entry; the ordered map keeps the
// days in ascending order on writing.
using DailyDocument = std::map<std::string, DailyEntry>;

// A day as the overview lists it: the DailyEntry values, with the day key carried as a field.
struct DailyStats {
    std::string date;
    int64_t words_written = 0;
    uint64_t time_minutes = 0;
    bool operator==(const DailyStats&) const = default;
};

// One file's word count, for the overview's per-chapter list.
struct ChapterStats {
    std::string file_name;
    std::string file_path;
    uint64_t word_count = 0;
    bool operator==(const ChapterStats&) const = default;
};

// Everything the statistics panel shows at once. today_words is signed like words_written, while
// total_words and the chapter counts are unsigned.
struct WritingStatsOverview {
    std::vector<DailyStats> daily;  // 30 days, oldest first, ending today
    uint64_t total_words = 0;
    std::vector<ChapterStats> chapters;
    uint32_t streak_days = 0;
    int64_t today_words = 0;
    uint64_t today_minutes = 0;
    bool operator==(const WritingStatsOverview&) const = default;
};

}  // namespace quillory_lib::services::writing_stats

namespace quillory_lib::services::snapshots {

// Description of one snapshot as stored in metadata.json, with its file count and total size in
// bytes.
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

// Every record below uses required fields only. The member initializers give zeros to values built
// in code, not to missing keys.
template <>
struct Record<services::writing_stats::DailyEntry> {
    using T = services::writing_stats::DailyEntry;
    static constexpr const char* name = "DailyEntry";
    static constexpr const char* module = "quillory_lib::services::writing_stats";
    // So a daily.json entry missing time_minutes fails to read rather than taking 0.
    static auto fields() {
        return std::tuple{required("words_written", &T::words_written), required("time_minutes", &T::time_minutes)};
    }
};

template <>
struct Record<services::writing_stats::DailyStats> {
    using T = services::writing_stats::DailyStats;
    static constexpr const char* name = "DailyStats";
    static constexpr const char* module = "quillory_lib::services::writing_stats";
    static auto fields() {
        return std::tuple{required("date", &T::date), required("words_written", &T::words_written),
                          required("time_minutes", &T::time_minutes)};
    }
};

template <>
struct Record<services::writing_stats::ChapterStats> {
    using T = services::writing_stats::ChapterStats;
    static constexpr const char* name = "ChapterStats";
    static constexpr const char* module = "quillory_lib::services::writing_stats";
    static auto fields() {
        return std::tuple{required("file_name", &T::file_name), required("file_path", &T::file_path),
                          required("word_count", &T::word_count)};
    }
};

// The nested lists serialize through the DailyStats and ChapterStats records above.
template <>
struct Record<services::writing_stats::WritingStatsOverview> {
    using T = services::writing_stats::WritingStatsOverview;
    static constexpr const char* name = "WritingStatsOverview";
    static constexpr const char* module = "quillory_lib::services::writing_stats";
    static auto fields() {
        return std::tuple{required("daily", &T::daily),           required("total_words", &T::total_words),
                          required("chapters", &T::chapters),     required("streak_days", &T::streak_days),
                          required("today_words", &T::today_words), required("today_minutes", &T::today_minutes)};
    }
};

// A metadata.json lacking any of the five keys fails to read.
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
