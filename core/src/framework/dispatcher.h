// The command dispatcher: finds a request's command by name in a table, extracts its arguments
// and managed states, runs it inline (synchronous commands) or on the runtime
// (asynchronous ones) and answers the request exactly once.
#pragma once

#include <vector>

#include "framework/command.h"
#include "framework/invoke.h"

namespace quillory_lib {

// Runs the command of `table` that the request names. True when the name matched; the
// request has then been answered, or will be by the spawned task. False leaves the
// request untouched and unanswered.
bool dispatch_command(const std::vector<dispatch::CommandEntry>& table, InvokeRequest& request);

}  // namespace quillory_lib
