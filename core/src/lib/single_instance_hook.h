// Start-up's use of the single-instance lock: a second launch hands over and ends the
// process here; the first keeps the lock and serves later launches once windows exist.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "services/single_instance.h"

namespace quillory_lib {

// Returns the primary's lock, or null when no private folder could be had (the
// instance then runs without hand-over). A second launch exits 0 once the running
// instance has confirmed, or 1 with the reason on standard error when it has not.
std::unique_ptr<services::single_instance::Primary> claim_single_instance(const std::vector<std::string>& argv);

// Passes every later launch to on_second_instance on the GTK thread.
void serve_second_instances(services::single_instance::Primary& primary);

}  // namespace quillory_lib
