/*
 * Formats a system-clock time point in three UTC text forms. The day and the instant share a
 * private split into calendar day and time of day.
 */
#include "models/time_forms.h"

#include <fmt/format.h>

namespace quillory_lib::models::time_forms {

namespace {

using std::chrono::floor;

struct Civil {
    std::chrono::year_month_day day;
    std::chrono::hh_mm_ss<std::chrono::seconds> time;
};

Civil civil(Clock::time_point t) {
    const auto secs = floor<std::chrono::seconds>(t);
    // floor rounds toward the past, so one second before the epoch gives the day before it and
    // 23:59:59, not a negative time of day.
    const auto days = floor<std::chrono::days>(secs);
    return {std::chrono::year_month_day(days), std::chrono::hh_mm_ss(secs - days)};
}

}  // namespace

std::string unix_seconds_text(Clock::time_point t) {
    return std::to_string(floor<std::chrono::seconds>(t.time_since_epoch()).count());
}

std::string utc_day(Clock::time_point t) {
    const auto c = civil(t);
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(c.day.year()), static_cast<unsigned>(c.day.month()),
                       static_cast<unsigned>(c.day.day()));
}

std::string utc_instant(Clock::time_point t) {
    const auto c = civil(t);
    return fmt::format("{}T{:02}:{:02}:{:02}Z", utc_day(t), c.time.hours().count(), c.time.minutes().count(),
                       c.time.seconds().count());
}

}  // namespace quillory_lib::models::time_forms
