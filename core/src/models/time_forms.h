// The time forms records carry on the wire, each fixed per field: Unix seconds as
// decimal text (a recent project's `last_opened`), the UTC day "YYYY-MM-DD" (the keys
// of the writing statistics) and the 20-character UTC instant "YYYY-MM-DDTHH:MM:SSZ"
// (the sync times).
#pragma once

#include <chrono>
#include <string>

namespace quillory_lib::models::time_forms {

using Clock = std::chrono::system_clock;

std::string unix_seconds_text(Clock::time_point t);
std::string utc_day(Clock::time_point t);
std::string utc_instant(Clock::time_point t);

}  // namespace quillory_lib::models::time_forms
