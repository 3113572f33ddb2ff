/*
 * Passes the two statistics commands straight to the writing-statistics service. Record forwards
 * the folder, net word change and minutes, overview forwards the folder, and each returns the
 * service's result as is.
 */
#include "commands/stats.h"

#include "services/writing_stats/writing_stats.h"

namespace quillory_lib::commands::stats {

namespace writing_stats = services::writing_stats;

AppResult<void> record_writing_stats(const std::string& project_dir, int64_t word_delta, uint64_t minutes) {
    return writing_stats::record(project_dir, word_delta, minutes);
}

AppResult<writing_stats::WritingStatsOverview> get_writing_stats(const std::string& project_dir) {
    return writing_stats::overview(project_dir);
}

}  // namespace quillory_lib::commands::stats
