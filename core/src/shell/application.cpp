// Placeholder until the GTK application exists: start-up stops after logging.
#include <cstdlib>

#include "lib/logging.h"
#include "lib/run.h"

namespace quillory_lib {

void run_application(StartupContext ctx) {
    logging::backend_phase("backend.bindings.ready", ctx.start);
    std::exit(0);
}

}  // namespace quillory_lib
