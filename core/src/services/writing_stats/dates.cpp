// Calendar days of the statistics: UTC days counted from the Unix epoch, written as
// proleptic Gregorian dates. No time zone applies, so the day turns at midnight UTC.
#include <fmt/format.h>

#include "services/writing_stats/writing_stats.h"

namespace quillory_lib::services::writing_stats {

int64_t day_number(Clock::time_point now) {
    const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    if (seconds < 0) return 0;
    return seconds / 86400;
}

std::string date_string(int64_t days) {
    // Days from 0000-03-01 in eras of 400 years (146097 days), so leap days fall last.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

std::string today_date_string(Clock::time_point now) { return date_string(day_number(now)); }

}  // namespace quillory_lib::services::writing_stats
