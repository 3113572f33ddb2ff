// Daily writing statistics per project: the store `stats/{key}/daily.json` under the
// data root, UTC calendar days, the 30-day overview with its streak, and the native
// word count of the project's chapter files; the records of `daily.json` and of the
// overview the statistics panel shows.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/app_error.h"
#include "models/wire/wire.h"

namespace quillory_lib::services::writing_stats {

struct DailyEntry {
    int64_t words_written = 0;  // negative when more was removed than added
    uint64_t time_minutes = 0;
    bool operator==(const DailyEntry&) const = default;
};

// `daily.json`: "YYYY-MM-DD" (UTC) to the day's entry; the ordered map keeps the
// days in ascending order on writing.
using DailyDocument = std::map<std::string, DailyEntry>;

struct DailyStats {
    std::string date;
    int64_t words_written = 0;
    uint64_t time_minutes = 0;
    bool operator==(const DailyStats&) const = default;
};

struct ChapterStats {
    std::string file_name;
    std::string file_path;
    uint64_t word_count = 0;
    bool operator==(const ChapterStats&) const = default;
};

struct WritingStatsOverview {
    std::vector<DailyStats> daily;  // 30 days, oldest first, ending today
    uint64_t total_words = 0;
    std::vector<ChapterStats> chapters;
    uint32_t streak_days = 0;
    int64_t today_words = 0;
    uint64_t today_minutes = 0;
    bool operator==(const WritingStatsOverview&) const = default;
};

using Clock = std::chrono::system_clock;

// Days shown by the overview, today included.
inline constexpr int kWindowDays = 30;

// Lower-case hex BLAKE3 of the path text exactly as given (64 digits).
std::string project_key(std::string_view project_dir);
// {data root}/stats/{first 16 digits of the key}/daily.json
std::string stats_file_path(std::string_view project_dir);

// Whole days since 1970-01-01 UTC at `now`; 0 before the epoch.
int64_t day_number(Clock::time_point now);
// The proleptic Gregorian date of a day number, "YYYY-MM-DD".
std::string date_string(int64_t day_number);
std::string today_date_string(Clock::time_point now = Clock::now());

// The store's entries; an empty map when nothing is at the store's path.
AppResult<DailyDocument> load_daily_entries(std::string_view project_dir);
// The exact text of `daily.json` for these entries.
std::string serialise_daily_entries(const DailyDocument& entries);

// Adds one writing session to the tally of `now`'s day. Records of one project run
// one at a time, so concurrent sessions each keep their addition.
AppResult<void> record(std::string_view project_dir, int64_t word_delta, uint64_t minutes,
                       Clock::time_point now = Clock::now());

// The 30 days up to `now`'s day, the streak, today's numbers and the chapters.
AppResult<WritingStatsOverview> overview(std::string_view project_dir, Clock::time_point now = Clock::now());

// The most recent run of consecutive days with positive words among `days` (oldest
// first), not broken by days without writing at the recent end.
uint32_t streak_days(const std::vector<DailyStats>& days);

struct ChapterFile {
    std::string file_name;  // as text, invalid sequences replaced
    std::string path;       // as text, likewise
    std::string raw_path;   // the bytes the file system knows it by, for reading
    bool operator==(const ChapterFile&) const = default;
};
// The text files of the project below folders not hidden by a leading ".": a folder's
// files before those of its subfolders, the subfolder listed last visited first.
std::vector<ChapterFile> collect_chapter_files(std::string_view project_dir);

// Words of a text: runs between TAB, LF, CR and SPACE, each CJK character on its own.
uint64_t count_text_words(std::string_view text);

}  // namespace quillory_lib::services::writing_stats

namespace quillory_lib::models::wire {

template <>
struct Record<services::writing_stats::DailyEntry> {
    using T = services::writing_stats::DailyEntry;
    static constexpr const char* name = "DailyEntry";
    static constexpr const char* module = "quillory_lib::services::writing_stats";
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

}  // namespace quillory_lib::models::wire
