/*
 * Forwards the front end's start-up phase timings to the start-up log.
 */
#include "commands/bench.h"

#include "framework/logging.h"

namespace quillory_lib::commands::bench {

void log_startup_phase(const std::string& name, double since_start_ms) {
    logging::frontend_phase(name, since_start_ms);
}

}  // namespace quillory_lib::commands::bench
