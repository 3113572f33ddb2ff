// The overview the statistics panel shows: the last 30 UTC days, the streak, today's
// numbers, and the word count of every chapter file read afresh.
#include "services/store_file.h"
#include "services/writing_stats/writing_stats.h"

namespace quillory_lib::services::writing_stats {

uint32_t streak_days(const std::vector<DailyStats>& days) {
    uint32_t streak = 0;
    for (auto day = days.rbegin(); day != days.rend(); ++day) {
        if (day->words_written > 0) {
            ++streak;
        } else if (streak > 0) {
            break;
        }
    }
    return streak;
}

AppResult<WritingStatsOverview> overview(std::string_view project_dir, Clock::time_point now) {
    auto entries = load_daily_entries(project_dir);
    if (!entries) return std::unexpected(entries.error());

    // One reading of the clock serves the window and today's numbers alike, so a call
    // at midnight cannot show one day in the chart and the next as today.
    const int64_t today = day_number(now);
    WritingStatsOverview out;
    for (int64_t day = today - (kWindowDays - 1); day <= today; ++day) {
        DailyStats stats{.date = date_string(day)};
        if (auto found = entries->find(stats.date); found != entries->end()) {
            stats.words_written = found->second.words_written;
            stats.time_minutes = found->second.time_minutes;
        }
        out.daily.push_back(std::move(stats));
    }
    out.today_words = out.daily.back().words_written;
    out.today_minutes = out.daily.back().time_minutes;
    out.streak_days = streak_days(out.daily);

    for (ChapterFile& chapter : collect_chapter_files(project_dir)) {
        // An unreadable chapter is listed with no words rather than failing the overview.
        const auto text = store_file::read_text(chapter.raw_path);
        const uint64_t words = text ? count_text_words(*text) : 0;
        out.total_words += words;
        out.chapters.push_back({std::move(chapter.file_name), std::move(chapter.path), words});
    }
    return out;
}

}  // namespace quillory_lib::services::writing_stats
