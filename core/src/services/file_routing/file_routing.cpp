// The routing auction. A request registers itself under a fresh bid id, asks every window
// to bid and waits on a timer, not on a thread: whichever side removes the entry from the
// map first (the last expected bid, or the timer) completes the request, so it completes
// exactly once and no worker sits idle for the 250 ms.
#include "services/file_routing/file_routing.h"

#include <algorithm>
#include <exception>
#include <memory>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include "framework/logging.h"
#include "framework/runtime.h"
#include "models/wire/wire.h"

namespace quillory_lib::services::file_routing {

namespace {

constexpr const char* kTarget = "quillory::file-routing";

using Strand = asio::strand<asio::thread_pool::executor_type>;

struct Waiting {
    explicit Waiting(Strand s) : strand(s), timer(s) {}
    Strand strand;
    asio::steady_timer timer;  // touched only on the strand
    RouteRequest request;
    AppHandle* app = nullptr;
    std::function<void(RouteResult)> done;
};

// Hands the file to the winner. A window that is gone, or a delivery that cannot be
// sent, yields no winner: the caller then opens the file in a new window instead of
// believing it opened somewhere.
RouteResult deliver(Waiting& w, const std::vector<FileOpenBid>& bids) {
    const auto winner = pick_winner(bids, w.request.source_label);
    if (!winner || !w.app) return {};
    w.app->bring_to_front(*winner);
    const OpenFileDeliver payload{w.request.path, w.request.line, w.request.col, *winner};
    try {
        if (!w.app->emit_to(*winner, "open-file-deliver", models::wire::write(payload))) {
            logging::warn(kTarget, "failed to emit open-file-deliver",
                          {logging::Field("window", *winner), logging::Field("error", "no window with this label")});
            return {};
        }
    } catch (const std::exception& e) {
        logging::warn(kTarget, "failed to emit open-file-deliver",
                      {logging::Field("window", *winner), logging::Field("error", e.what())});
        return {};
    }
    return {winner};
}

void finish(const std::shared_ptr<Waiting>& w, const std::vector<FileOpenBid>& bids) {
    auto done = std::move(w->done);
    done(deliver(*w, bids));
}

}  // namespace

std::optional<std::string> pick_winner(const std::vector<FileOpenBid>& bids, const std::optional<std::string>& source_label) {
    if (source_label) {
        for (const auto& b : bids) {
            if (b.can_claim && b.window_label == *source_label) return b.window_label;
        }
    }
    for (const auto& b : bids) {
        if (b.can_claim && b.has_project) return b.window_label;
    }
    for (const auto& b : bids) {
        if (b.can_claim) return b.window_label;
    }
    return std::nullopt;
}

void submit_bid(FileRoutingState& state, uint64_t bid_id, FileOpenBid bid) {
    std::lock_guard lock(state.mutex);
    const auto it = state.pending.find(bid_id);
    if (it == state.pending.end()) return;
    PendingRoute& route = it->second;
    const bool repeated = std::any_of(route.bids.begin(), route.bids.end(),
                                      [&](const FileOpenBid& b) { return b.window_label == bid.window_label; });
    if (repeated) return;
    route.bids.push_back(std::move(bid));
    if (route.bids.size() < route.expected) return;
    // Removed before the hand-over, so the timer side finds nothing and stays quiet.
    PendingRoute finished = std::move(route);
    state.pending.erase(it);
    if (finished.sender) finished.sender(std::move(finished.bids));
}

void route_file_open(FileRoutingState* state, AppHandle* app, RouteRequest request, std::chrono::milliseconds wait,
                     std::function<void(RouteResult)> done) {
    if (request.force_new) return done({});
    if (!state) {
        logging::warn(kTarget, "FileRoutingState missing; falling back to new-window spawn");
        return done({});
    }
    const uint64_t bid_id = state->next_bid_id.fetch_add(1);
    const std::vector<std::string> labels = app ? app->window_labels() : std::vector<std::string>{};
    if (labels.empty()) return done({});

    auto w = std::make_shared<Waiting>(asio::make_strand(runtime::workers().get_executor()));
    w->request = std::move(request);
    w->app = app;
    w->done = std::move(done);
    {
        std::lock_guard lock(state->mutex);
        PendingRoute route;
        route.expected = labels.size();
        route.bids.reserve(labels.size());
        // Runs under the state's lock: only posts, the delivery happens on the strand.
        route.sender = [w](std::vector<FileOpenBid> bids) {
            asio::post(w->strand, [w, bids = std::move(bids)] {
                w->timer.cancel();
                finish(w, bids);
            });
        };
        state->pending.emplace(bid_id, std::move(route));
    }

    try {
        app->emit("file-open-bid-request", models::wire::write(BidRequest{bid_id, w->request.path}));
    } catch (const std::exception& e) {
        logging::warn(kTarget, "failed to emit file-open-bid-request", {logging::Field("error", e.what())});
    }

    asio::post(w->strand, [w, state, bid_id, wait] {
        w->timer.expires_after(wait);
        w->timer.async_wait([w, state, bid_id](const std::error_code& ec) {
            if (ec == asio::error::operation_aborted) return;
            std::vector<FileOpenBid> bids;
            {
                std::lock_guard lock(state->mutex);
                const auto it = state->pending.find(bid_id);
                // Gone: the last bid completed the request and its hand-over is queued.
                if (it == state->pending.end()) return;
                bids = std::move(it->second.bids);
                state->pending.erase(it);
            }
            finish(w, bids);
        });
    });
}

}  // namespace quillory_lib::services::file_routing
