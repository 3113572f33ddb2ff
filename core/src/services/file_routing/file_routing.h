// File-open routing between windows: a short auction in which every window bids for a
// file that arrived from outside, and the core hands the file to the best bidder.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/app_handle.h"
#include "models/wire/wire.h"

namespace quillory_lib::services::file_routing {

// The payload of "file-open-bid-request", sent to every window.
struct BidRequest {
    uint64_t bid_id = 0;
    std::string path;
    bool operator==(const BidRequest&) const = default;
};

// The payload of "open-file-deliver", meant for the window named by `target_label`.
struct OpenFileDeliver {
    std::string path;
    std::optional<uint32_t> line;
    std::optional<uint32_t> col;
    std::string target_label;
    bool operator==(const OpenFileDeliver&) const = default;
};

// Absent winner: no window claimed the file and the caller opens a new window.
struct RouteResult {
    std::optional<std::string> winner_label;
    bool operator==(const RouteResult&) const = default;
};

struct FileOpenBid {
    std::string window_label;
    bool can_claim = false;
    bool has_project = false;
    bool operator==(const FileOpenBid&) const = default;
};

// Hands the finished bid list to the waiting request; called at most once.
using BidsSender = std::function<void(std::vector<FileOpenBid>)>;

struct PendingRoute {
    BidsSender sender;  // empty once used
    std::vector<FileOpenBid> bids;
    uint64_t expected = 0;
};

struct FileRoutingState {
    // Held only to insert, look up, append and remove, never while sending or waiting,
    // so the pool's workers never queue behind it for long.
    std::mutex mutex;
    std::unordered_map<uint64_t, PendingRoute> pending;
    std::atomic<uint64_t> next_bid_id{1};
};

inline constexpr std::chrono::milliseconds kBidWait{250};

struct RouteRequest {
    std::optional<std::string> source_label;
    std::string path;
    std::optional<uint32_t> line;
    std::optional<uint32_t> col;
    bool force_new = false;
};

// The asking window if it can claim, else the first claimant with a project, else the
// first claimant; none when nobody can claim.
std::optional<std::string> pick_winner(const std::vector<FileOpenBid>& bids, const std::optional<std::string>& source_label);

// Records a window's bid. Unknown or finished bid ids are discarded; a second bid from
// the same window is discarded too, so it cannot complete the request early.
void submit_bid(FileRoutingState& state, uint64_t bid_id, FileOpenBid bid);

// Runs one auction without blocking the calling thread: `done` is called exactly once,
// on a worker thread once the bids are in or `wait` has passed (at once when there is
// nothing to ask). A winner is named only when the file was handed to its window.
void route_file_open(FileRoutingState* state, AppHandle* app, RouteRequest request, std::chrono::milliseconds wait,
                     std::function<void(RouteResult)> done);

}  // namespace quillory_lib::services::file_routing

namespace quillory_lib::models::wire {

template <>
struct Record<services::file_routing::BidRequest> {
    using T = services::file_routing::BidRequest;
    static constexpr const char* name = "BidRequest";
    static constexpr const char* module = "quillory_lib::services::file_routing";
    static auto fields() { return std::tuple{required("bid_id", &T::bid_id), required("path", &T::path)}; }
};

template <>
struct Record<services::file_routing::OpenFileDeliver> {
    using T = services::file_routing::OpenFileDeliver;
    static constexpr const char* name = "OpenFileDeliver";
    static constexpr const char* module = "quillory_lib::services::file_routing";
    static auto fields() {
        return std::tuple{required("path", &T::path), nullable("line", &T::line), nullable("col", &T::col),
                          required("target_label", &T::target_label)};
    }
};

template <>
struct Record<services::file_routing::RouteResult> {
    using T = services::file_routing::RouteResult;
    static constexpr const char* name = "RouteResult";
    static constexpr const char* module = "quillory_lib::services::file_routing";
    static auto fields() { return std::tuple{nullable("winner_label", &T::winner_label)}; }
};

}  // namespace quillory_lib::models::wire
