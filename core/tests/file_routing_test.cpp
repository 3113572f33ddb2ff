// The routing auction: the winner rule, completion by the last bid or by the wait, the
// delivery to the winner, and that waiting never holds a worker thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "framework/app_handle.h"
#include "framework/runtime.h"
#include "invoke_by_name.h"
#include "services/file_routing/commands.h"
#include "services/file_routing/file_routing.h"

namespace {

using namespace std::chrono_literals;
using quillory_lib::services::file_routing::FileOpenBid;
using quillory_lib::services::file_routing::FileRoutingState;
using quillory_lib::services::file_routing::pick_winner;
using quillory_lib::services::file_routing::route_file_open;
using quillory_lib::services::file_routing::RouteRequest;
using quillory_lib::services::file_routing::RouteResult;
using quillory_lib::services::file_routing::submit_bid;

// One message the fake recorded. Broadcasts through emit leave target empty; emit_to sets it to
// the window label.
struct Sent {
    std::string target;  // empty: every window
    std::string event;
    nlohmann::ordered_json payload;
};

// Windows that answer each bid request through `answer`, as their front ends would.
class FakeWindows : public quillory_lib::AppHandle {
public:
    // The windows the core sees through window_labels. A label counts as open only if it is here
    // and absent from gone.
    std::vector<std::string> labels;
    std::vector<std::string> gone;  // listed, but closed before the delivery
    // Called inside emit with the bid id, on the thread that broadcast. Bids submitted directly in
    // it therefore arrive before the core's emit call returns.
    std::function<void(uint64_t bid_id)> answer;

    void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        record({"", std::string(event), payload});
        // Every broadcast is recorded before answer runs, and only the bid request triggers
        // answer. The payload must carry bid_id as an unsigned integer, or at/get throws.
        if (event == "file-open-bid-request" && answer) answer(payload.at("bid_id").get<uint64_t>());
    }
    bool emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) override {
        // A closed or unknown label records nothing and returns false, so a delivery to such a
        // window leaves no trace in sent.
        if (!is_open(label)) return false;
        record({std::string(label), std::string(event), payload});
        return true;
    }
    std::vector<std::string> window_labels() override { return labels; }
    // Every attempt is logged in fronted, even for a closed window; the return value says whether
    // that window was open.
    bool bring_to_front(std::string_view label) override {
        std::lock_guard lock(mutex_);
        fronted_.emplace_back(label);
        return is_open(label);
    }
    // Runs the function at once on the calling thread, so work the core hands to the main thread
    // happens inline.
    void run_on_main(std::function<void()> fn) override { fn(); }

    // sent and fronted return copies taken under the lock, because auctions may record from other
    // threads while the test reads.
    std::vector<Sent> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::vector<std::string> fronted() {
        std::lock_guard lock(mutex_);
        return fronted_;
    }

private:
    // Reads labels and gone without the lock; the tests fill both before any routing starts.
    bool is_open(std::string_view label) const {
        return std::find(gone.begin(), gone.end(), label) == gone.end() &&
               std::find(labels.begin(), labels.end(), label) != labels.end();
    }
    void record(Sent s) {
        std::lock_guard lock(mutex_);
        sent_.push_back(std::move(s));
    }
    std::mutex mutex_;
    std::vector<Sent> sent_;
    std::vector<std::string> fronted_;
};

// Runs one auction and waits for its answer.
RouteResult route(FileRoutingState* state, FakeWindows& app, RouteRequest request,
                  std::chrono::milliseconds wait = quillory_lib::services::file_routing::kBidWait) {
    // The callback fulfils the promise from whichever thread ends the auction. The 10s bound turns
    // a callback that never comes into a test failure with an empty result instead of a hang.
    std::promise<RouteResult> promise;
    auto answer = promise.get_future();
    route_file_open(state, &app, std::move(request), wait, [&](RouteResult r) { promise.set_value(std::move(r)); });
    if (answer.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "the auction never answered";
        return {};
    }
    return answer.get();
}

// The table pins this order: the source window wins if its bid claims; otherwise the first
// claimant with a project wins; otherwise the first plain claimant; otherwise nobody. With no
// source, {a_claims, b_project} skips step one and gives B.
TEST(FileRoutingWinner, RuleTable) {
    const FileOpenBid a_claims{"A", true, false}, a_no{"A", false, false}, b_project{"B", true, true},
        c_claims{"C", true, false}, c_project{"C", true, true}, b_no{"B", false, true};
    struct Case {
        const char* name;
        std::vector<FileOpenBid> bids;
        std::optional<std::string> source;
        std::optional<std::string> winner;
    };
    const std::vector<Case> cases = {
        {"asker that can claim wins over a project window", {b_project, a_claims}, "A", "A"},
        {"project claimant beats an earlier plain claimant", {c_claims, b_project}, "A", "B"},
        {"plain claimant when no project window claims", {a_no, c_claims}, "A", "C"},
        {"first of several project claimants", {b_project, c_project}, "A", "B"},
        {"nobody claims", {a_no, b_no}, "A", std::nullopt},
        {"no source: the asker rule is skipped", {a_claims, b_project}, std::nullopt, "B"},
        {"no bids", {}, "A", std::nullopt},
    };
    // Each case's name is printed with a failing comparison.
    for (const auto& c : cases) EXPECT_EQ(pick_winner(c.bids, c.source), c.winner) << c.name;
}

// Both listed windows bid inside emit, so the auction has one bid per label before the broadcast
// returns.
TEST(FileRoutingAuction, LastBidCompletesAndTheWinnerGetsTheFile) {
    FileRoutingState state;
    FakeWindows app;
    app.labels = {"main", "quillory-1"};
    // Both answer at once: the asker cannot take the file, the other has it in its project.
    app.answer = [&](uint64_t id) {
        submit_bid(state, id, {"main", false, true});
        submit_bid(state, id, {"quillory-1", true, true});
    };
    // A wait far longer than the test allows: only the last bid can have ended it.
    const auto result = route(&state, app, {"main", "/p/ch1.md", 12, 3, false}, 60s);
    EXPECT_EQ(result.winner_label, "quillory-1");
    EXPECT_EQ(app.fronted(), std::vector<std::string>{"quillory-1"});
    const auto sent = app.sent();
    // Exactly two messages: the broadcast bid request and the targeted delivery. bring_to_front is
    // logged separately in fronted.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].event, "file-open-bid-request");
    // The first auction on a fresh state takes bid id 1. ordered_json keeps the key order, so the
    // dumped text is exact.
    EXPECT_EQ(sent[0].payload.dump(), R"({"bid_id":1,"path":"/p/ch1.md"})");
    EXPECT_EQ(sent[1].target, "quillory-1");
    EXPECT_EQ(sent[1].event, "open-file-deliver");
    EXPECT_EQ(sent[1].payload.dump(), R"({"path":"/p/ch1.md","line":12,"col":3,"target_label":"quillory-1"})");
    // A finished auction leaves no entry in pending.
    EXPECT_TRUE(state.pending.empty());
}

// quillory-2 never bids, so only the 50ms wait can end this auction. With no source, main is the
// only claimant and wins.
TEST(FileRoutingAuction, SilentWindowIsWaitedForThenLeftOut) {
    FileRoutingState state;
    FakeWindows app;
    app.labels = {"main", "quillory-2"};
    app.answer = [&](uint64_t id) { submit_bid(state, id, {"main", true, false}); };
    const auto result = route(&state, app, {std::nullopt, "/x/a.md", std::nullopt, std::nullopt, false}, 50ms);
    EXPECT_EQ(result.winner_label, "main");
    const auto sent = app.sent();
    ASSERT_EQ(sent.size(), 2u);
    // Absent line and col go out as JSON null.
    EXPECT_EQ(sent[1].payload.dump(), R"({"path":"/x/a.md","line":null,"col":null,"target_label":"main"})");
    // A bid after the decision finds nothing to join.
    submit_bid(state, 1, {"quillory-2", true, true});
    EXPECT_TRUE(state.pending.empty());
}

TEST(FileRoutingAuction, RepeatedBidOfOneWindowDoesNotEndTheAuction) {
    FileRoutingState state;
    FakeWindows app;
    app.labels = {"A", "B"};
    // Counting A twice would end the auction before B's claim and answer no winner.
    app.answer = [&](uint64_t id) {
        submit_bid(state, id, {"A", false, false});
        submit_bid(state, id, {"A", false, false});
        submit_bid(state, id, {"B", true, false});
    };
    // A is the source but cannot claim, so B wins only if the auction stays open until B's bid
    // arrives.
    EXPECT_EQ(route(&state, app, {"A", "/b/c.md", std::nullopt, std::nullopt, false}, 60s).winner_label, "B");
}

TEST(FileRoutingAuction, NoWinnerCases) {
    struct Case {
        const char* name;
        std::vector<std::string> labels;
        std::vector<std::string> gone;
        bool force_new;
        bool state;
        std::vector<FileOpenBid> bids;
        size_t events;  // sent by the core
        // The counter after the run: 1 means no bid id was taken, 2 means one auction began.
        uint64_t next_bid_id;
    };
    const std::vector<Case> cases = {
        {"force new: nothing asked, no bid id taken", {"main"}, {}, true, true, {}, 0, 1},
        {"no routing state", {"main"}, {}, false, false, {}, 0, 1},
        {"no window", {}, {}, false, true, {}, 0, 2},
        {"nobody claims", {"main"}, {}, false, true, {{"main", false, false}}, 1, 2},
        // The winner's window closed: the file must still open somewhere, so the caller
        // is told to open a new window rather than that the file was delivered.
        {"winner gone before delivery", {"main"}, {"main"}, false, true, {{"main", true, false}}, 1, 2},
    };
    for (const auto& c : cases) {
        FileRoutingState state;
        FakeWindows app;
        app.labels = c.labels;
        app.gone = c.gone;
        // Each loop pass builds a fresh state and app. The callback captures them and the case by
        // reference.
        app.answer = [&](uint64_t id) {
            for (const auto& b : c.bids) submit_bid(state, id, b);
        };
        // When c.state is false, nullptr is passed. The local state then stays unused, which is
        // why its counter still reads 1.
        const auto result = route(c.state ? &state : nullptr, app, {"main", "/n/a.md", 1, 1, c.force_new}, 60s);
        EXPECT_EQ(result.winner_label, std::nullopt) << c.name;
        EXPECT_EQ(app.sent().size(), c.events) << c.name;
        EXPECT_EQ(state.next_bid_id.load(), c.next_bid_id) << c.name;
    }
}

// Three routes on one state use the default kBidWait. Each ends on main's immediate bid, so the
// ids seen are 1, 2, 3.
TEST(FileRoutingAuction, BidIdsCountUpFromOne) {
    FileRoutingState state;
    FakeWindows app;
    app.labels = {"main"};
    std::vector<uint64_t> seen;
    app.answer = [&](uint64_t id) {
        seen.push_back(id);
        submit_bid(state, id, {"main", true, false});
    };
    for (int i = 0; i < 3; ++i) route(&state, app, {"main", "/a.md", std::nullopt, std::nullopt, false});
    EXPECT_EQ(seen, (std::vector<uint64_t>{1, 2, 3}));
}

// Many auctions waiting at once must leave the workers free for other commands.
TEST(FileRoutingAuction, WaitingHoldsNoWorker) {
    FileRoutingState state;
    FakeWindows app;
    app.labels = {"silent"};
    // Three times the hardware thread count, with a floor of 2 threads (so at least 6; with 8
    // threads, 24). If each waiting auction held a worker, the task spawned below would be
    // starved.
    const int routes = static_cast<int>(std::max(2u, std::thread::hardware_concurrency())) * 3;
    std::atomic<int> answered{0};
    for (int i = 0; i < routes; ++i) {
        // answer is unset, so silent never bids and each auction can end only at its 3s wait.
        route_file_open(&state, &app, {"silent", "/w.md", std::nullopt, std::nullopt, false}, 3s,
                        [&](RouteResult) { ++answered; });
    }
    std::promise<int> ran;
    auto ran_future = ran.get_future();
    // The task reads the count the moment it runs. Within 2s no 3s wait has expired yet, so 0 is
    // expected.
    quillory_lib::runtime::spawn([&] { ran.set_value(answered.load()); });
    ASSERT_EQ(ran_future.wait_for(2s), std::future_status::ready) << "a worker was held by a waiting auction";
    EXPECT_EQ(ran_future.get(), 0);
    // Let the auctions end before their state goes.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (answered.load() < routes && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(answered.load(), routes);
}

// Through the dispatcher, as a window calls them.
class FileRoutingCommands : public ::testing::Test {
protected:
    // The commands find windows through the global handle. TearDown clears it so no later test
    // sees a pointer to this fixture's app_.
    void SetUp() override { quillory_lib::set_app_handle(&app_); }
    void TearDown() override { quillory_lib::set_app_handle(nullptr); }
    FakeWindows app_;
};

TEST_F(FileRoutingCommands, WindowsBidThroughTheCommand) {
    app_.labels = {"main"};
    // The bid comes back the way the page sends it, from another thread.
    app_.answer = [](uint64_t id) {
        std::thread([id] {
            quillory_test::invoke_by_name(
                "submit_file_open_bid", {{"bidId", id}, {"windowLabel", "main"}, {"canClaim", true}, {"hasProject", false}});
        }).detach();
    };
    const auto [ok, answer] = quillory_test::invoke_by_name(
        "route_single_file_open_cmd", {{"sourceLabel", "main"}, {"path", "/d/n.md"}, {"line", nullptr}, {"forceNew", false}});
    ASSERT_TRUE(ok) << answer.dump();
    // The command's answer holds only winner_label.
    EXPECT_EQ(answer.dump(), R"({"winner_label":"main"})");
}

TEST_F(FileRoutingCommands, AnswersAndArgumentErrors) {
    struct Case {
        const char* cmd;
        nlohmann::json args;
        bool ok;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"route_single_file_open_cmd", {{"path", "/a.md"}, {"forceNew", true}}, true, R"({"winner_label":null})"},
        {"submit_file_open_bid", {{"bidId", 999999}, {"windowLabel", "main"}, {"canClaim", true}, {"hasProject", true}}, true,
         "null"},
        {"submit_file_open_bid", {{"bidId", "x"}, {"windowLabel", "main"}, {"canClaim", true}, {"hasProject", true}}, false,
         R"("invalid args `bidId` for command `submit_file_open_bid`: invalid type: string \"x\", expected u64")"},
        {"route_single_file_open_cmd", {{"path", "/a.md"}}, false,
         R"("invalid args `forceNew` for command `route_single_file_open_cmd`: command route_single_file_open_cmd missing required key forceNew")"},
    };
    for (const auto& c : cases) {
        const auto [ok, answer] = quillory_test::invoke_by_name(c.cmd, c.args);
        EXPECT_EQ(ok, c.ok) << c.cmd << " " << c.args.dump();
        EXPECT_EQ(answer.dump(), c.answer) << c.cmd << " " << c.args.dump();
    }
}

}  // namespace
