// The routing commands: the request answers from a timer or the last bid, after its
// body has returned.
#include "services/file_routing/commands.h"

#include <utility>

namespace quillory_lib::services::file_routing {

void route_single_file_open_cmd(dispatch::Answer<RouteResult> answer, std::optional<std::string> source_label,
                                std::string path, std::optional<uint32_t> line, std::optional<uint32_t> col, bool force_new,
                                FileRoutingState* state, AppHandle* app) {
    RouteRequest request{std::move(source_label), std::move(path), line, col, force_new};
    route_file_open(state, app, std::move(request), kBidWait, std::move(answer));
}

AppResult<void> submit_file_open_bid(uint64_t bid_id, const std::string& window_label, bool can_claim, bool has_project,
                                     FileRoutingState& state) {
    submit_bid(state, bid_id, FileOpenBid{window_label, can_claim, has_project});
    return {};
}

}  // namespace quillory_lib::services::file_routing
