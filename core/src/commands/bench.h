// The start-up log's command for the front end's own phases.
#pragma once

#include <string>

namespace quillory_lib::commands::bench {

// Logs the window's phase as an INFO "frontend phase" event on "quillory::startup".
void log_startup_phase(const std::string& name, double since_start_ms);

}  // namespace quillory_lib::commands::bench
