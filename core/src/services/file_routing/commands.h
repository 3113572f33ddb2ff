// The two commands of file-open routing: the asking window's request and every window's bid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/app_handle.h"
#include "framework/command.h"
#include "models/app_error.h"
#include "services/file_routing/file_routing.h"

namespace quillory_lib::services::file_routing {

// "route_single_file_open_cmd": answers once the auction is over, without holding a
// worker thread during the wait.
void route_single_file_open_cmd(dispatch::Answer<RouteResult> answer, std::optional<std::string> source_label,
                                std::string path, std::optional<uint32_t> line, std::optional<uint32_t> col, bool force_new,
                                FileRoutingState* state, AppHandle* app);

AppResult<void> submit_file_open_bid(uint64_t bid_id, const std::string& window_label, bool can_claim, bool has_project,
                                     FileRoutingState& state);

}  // namespace quillory_lib::services::file_routing
