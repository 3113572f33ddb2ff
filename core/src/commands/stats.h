// The writing-statistics commands: the editor records each writing session, the
// statistics panel asks for the overview.
#pragma once

#include <cstdint>
#include <string>

#include "models/app_error.h"
#include "services/writing_stats/writing_stats.h"

namespace quillory_lib::commands::stats {

// Adds a session's net words and minutes to today's (UTC) tally of the project.
AppResult<void> record_writing_stats(const std::string& project_dir, int64_t word_delta, uint64_t minutes);

// The last 30 days, the streak, today's numbers and the chapters' word counts.
AppResult<services::writing_stats::WritingStatsOverview> get_writing_stats(const std::string& project_dir);

}  // namespace quillory_lib::commands::stats
