// The routing commands. The request's row is built here rather than by `command()`,
// because its answer comes from a timer or the last bid, after the body has returned.
#include "commands/file_routing.h"

#include <optional>
#include <vector>

#include "framework/managed_state.h"

namespace quillory_lib::services::file_routing {

namespace {

// The command's name and its doc text, both passed to describe so that the registry shows them.
constexpr const char* kRouteName = "route_single_file_open_cmd";
constexpr const char* kRouteDoc =
    " Asks every window to bid for opening `path`, waits at most 250 ms, delivers the file\n"
    " to the winner and returns its label.";

using OptU32 = std::optional<uint32_t>;
using OptString = std::optional<std::string>;

}  // namespace

// Builds the routing entry by hand as an async, deferred command. run extracts the five arguments
// in the order of `args` and hands them to route_file_open. The reply is sent from the callback,
// whenever routing finishes, not when run returns.
dispatch::CommandEntry route_single_file_open_command() {
    using namespace dispatch;
    const std::vector<ArgSpec> args = {"source_label", "path", "line", "col", "force_new"};
    // Checks at build time that the five names match the five argument types and the result type.
    detail::check_specs<RouteResult, OptString, std::string, OptU32, OptU32, bool>(kRouteName, args);
    CommandEntry e{.name = kRouteName, .doc = kRouteDoc, .is_async = true};
    e.deferred = true;
    e.run = [args](InvokeRequest& req, const Reply& reply) {
        auto params = detail::extract_all<OptString, std::string, OptU32, OptU32, bool>(req, kRouteName, args);
        if (!params) return reply.err(params.error());
        auto& [source_label, path, line, col, force_new] = *params;
        RouteRequest request{std::move(source_label), std::move(path), line, col, force_new};
        route_file_open(managed_states().try_get<FileRoutingState>(), app_handle(), std::move(request), kBidWait,
                        [reply](RouteResult result) { reply.ok(models::wire::to_compact(models::wire::write(result))); });
    };
    e.describe = [args](models::typed::NamedTypeRegistry& r) {
        return detail::describe_command<RouteResult, OptString, std::string, OptU32, OptU32, bool>(r, kRouteName, kRouteDoc,
                                                                                                 true, args);
    };
    return e;
}

// Records one window's bid under bid_id in the shared routing state, and always succeeds.
AppResult<void> submit_file_open_bid(uint64_t bid_id, const std::string& window_label, bool can_claim, bool has_project,
                                     FileRoutingState& state) {
    submit_bid(state, bid_id, FileOpenBid{window_label, can_claim, has_project});
    return {};
}

}  // namespace quillory_lib::services::file_routing
