// The AI streaming bridge against a loopback chat-completion server: what goes out
// (method, path, headers, body byte for byte), how a streamed answer comes back as
// events (split characters, "[DONE]" forms, multi-line blocks, CR LF), refused answers,
// the request checks with their texts, cancelling, and events held until the page
// listens.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands/ai_bridge.h"
#include "fake_server.h"
#include "framework/app_handle.h"
#include "invoke_by_name.h"
#include "services/held_events.h"
#include "services/sse_stream.h"

namespace {

namespace ab = quillory_lib::commands::ai_bridge;
namespace sse = quillory_lib::services::sse_stream;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using quillory_test::FakeServer;

// A stand-in for the windows: one "main" thread runs what the core hands to the GTK
// thread, and the events each channel received are kept in order. A channel counts as
// listened to once `listen` was called for it.
class FakeWindows : public quillory_lib::AppHandle {
public:
    FakeWindows() : thread_([this] { loop(); }) {}
    ~FakeWindows() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        std::lock_guard lock(mutex_);
        events_[std::string(event)].push_back(payload);
        cv_.notify_all();
    }
    bool emit_to(std::string_view, std::string_view, const nlohmann::ordered_json&) override { return false; }
    std::vector<std::string> window_labels() override { return {"main"}; }
    bool listens(std::string_view, std::string_view event) override {
        std::lock_guard lock(mutex_);
        return listened_.contains(std::string(event));
    }
    void run_on_main(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
        cv_.notify_all();
    }

    void listen(const std::string& channel) {
        std::lock_guard lock(mutex_);
        listened_.insert(channel);
    }
    std::vector<Json> events(const std::string& channel) {
        std::lock_guard lock(mutex_);
        return events_[channel];
    }
    // Waits until the channel's last event is "done" or "error"; the channel's events.
    std::vector<Json> wait_end(const std::string& channel, std::chrono::seconds limit = 20s) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, limit, [&] {
            const auto& list = events_[channel];
            return !list.empty() && list.back()["kind"] != "chunk";
        });
        return events_[channel];
    }
    size_t count(const std::string& channel) {
        std::lock_guard lock(mutex_);
        return events_[channel].size();
    }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            fn();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::map<std::string, std::vector<Json>> events_;
    std::set<std::string> listened_;
    bool stop_ = false;
    std::thread thread_;
};

Json chunk(const std::string& data) { return Json{{"kind", "chunk"}, {"data", data}}; }
const Json kDone = Json{{"kind", "done"}};
Json error(const std::string& message, Json status = nullptr) {
    return Json{{"kind", "error"}, {"message", message}, {"status", status}};
}

// The state outlives every stream task of this file.
ab::AiBridgeState& bridge_state() {
    static ab::AiBridgeState state;
    return state;
}

class AiBridge : public ::testing::Test {
protected:
    void SetUp() override { quillory_lib::set_app_handle(&windows_); }
    void TearDown() override {
        // Every stream has ended before the windows go away.
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard lock(bridge_state().mutex);
                if (bridge_state().streams.empty()) break;
            }
            std::this_thread::sleep_for(10ms);
        }
        quillory_lib::set_app_handle(nullptr);
    }

    // Starts a stream and subscribes to it, as the page does.
    std::string start(const std::string& url, std::string body = R"({"model":"m"})", bool sse = true,
                      std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", "application/json"}}) {
        auto id = ab::ai_fetch_stream_start(ab::AiFetchRequest{url, std::move(headers), std::move(body), sse}, bridge_state());
        EXPECT_TRUE(id) << (id ? "" : id.error().to_string());
        if (!id) return "";
        windows_.listen(channel(*id));
        return *id;
    }
    static std::string channel(const std::string& id) { return "ai-stream://" + id; }

    // A route answering 200 with the pieces written one by one, `gap` apart.
    void stream_route(FakeServer& server, std::vector<std::string> pieces, std::chrono::milliseconds gap = 5ms) {
        server.on("POST", "/v1/chat/completions", [pieces, gap](const quillory_test::RecordedRequest&, httplib::Response& res) {
            res.status = 200;
            res.set_chunked_content_provider("text/event-stream", [pieces, gap](size_t, httplib::DataSink& sink) {
                for (const auto& piece : pieces) {
                    if (!sink.write(piece.data(), piece.size())) return false;
                    std::this_thread::sleep_for(gap);
                }
                sink.done();
                return true;
            });
        });
    }

    FakeWindows windows_;
};

TEST_F(AiBridge, SendsTheChatRequestAsGivenAndRelaysTheStream) {
    FakeServer server;
    // "é" (2 bytes) and "中" (3 bytes) cut between writes; a comment, an event name, two
    // data lines in one block; then "[DONE]" after blanks, and bytes that are never read.
    stream_route(server, {": keep-alive\n\n", "data: {\"d\":\"caf\xC3", "\xA9\"}\n\n", "event: delta\ndata: one\ndata:two\n\n",
                          "data: \xE4\xB8", "\xAD\n\n", "data:\n\n", "data: [DONE] \n\n", "data:   [DONE]\n\n",
                          "data: after\n\n"});
    const std::string body = R"({"model":"gpt-4o-mini","messages":[{"role":"user","content":"hi"}],"temperature":0.7,"stream":true})";
    const std::string id = start(server.url("/v1/chat/completions"), body, true,
                                 {{"Content-Type", "application/json"}, {"Authorization", "Bearer K"}});
    const auto events = windows_.wait_end(channel(id));
    EXPECT_EQ(events, (std::vector<Json>{chunk("{\"d\":\"café\"}"), chunk("one"), chunk("two"), chunk("中"), chunk(""),
                                         chunk("[DONE] "), kDone}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1/chat/completions");
    EXPECT_EQ(r.body, body);  // the keys in the caller's order, byte for byte
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Authorization"), "Bearer K");
    EXPECT_EQ(r.header("Accept"), "*/*");
    // Nothing else is added: no agent name, no second content type.
    std::set<std::string> names;
    for (const auto& [name, value] : r.headers) names.insert(name);
    for (const char* absent : {"User-Agent", "Expect"}) EXPECT_FALSE(names.contains(absent)) << absent;
    EXPECT_EQ(r.header_count("Content-Type"), 1u);
}

TEST_F(AiBridge, LineEndingsAndUnfinishedBlocks) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<Json> expected;
    };
    const std::vector<Case> cases = {
        // CR LF and lone CR line ends read as LF, also when the pair is split between writes.
        {"crlf", {"data: a\r\n\r\ndata: b\r", "\n\r\ndata: [DONE]\r\n\r\n"}, {chunk("a"), chunk("b"), kDone}},
        {"lone cr", {"data: a\r\rdata: b\r\r"}, {chunk("a"), chunk("b"), kDone}},
        // A last block without a blank line after it is not relayed.
        {"unfinished", {"data: a\n\ndata: tail\n"}, {chunk("a"), kDone}},
        // Only a line that starts with "data:" carries data.
        {"not data", {" data: x\nDATA: y\nid: 3\nretry: 10\n\n"}, {kDone}},
        // Trailing blanks of a payload are kept.
        {"trailing", {"data:  x  \n\n"}, {chunk("x  "), kDone}},
    };
    for (const auto& c : cases) {
        FakeServer server;
        stream_route(server, c.pieces);
        const std::string id = start(server.url("/v1/chat/completions"));
        EXPECT_EQ(windows_.wait_end(channel(id)), c.expected) << c.name;
    }
}

TEST_F(AiBridge, WholeBodiesAndRefusedAnswers) {
    FakeServer server;
    const std::string refusal = R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error"}})";
    server.reply("POST", "/v1/chat/completions", 401, refusal);
    server.reply("POST", "/plain", 200, "whole answer\n\n data: not parsed", "text/plain");
    server.reply("POST", "/busy", 503, "", "text/plain");

    // A refused answer is one error event with its body and status, streamed or not.
    for (bool sse : {true, false}) {
        const std::string id = start(server.url("/v1/chat/completions"), "{}", sse);
        EXPECT_EQ(windows_.wait_end(channel(id)), std::vector<Json>{error(refusal, 401)}) << sse;
    }
    const std::string busy = start(server.url("/busy"), "{}", true);
    EXPECT_EQ(windows_.wait_end(channel(busy)), std::vector<Json>{error("", 503)});
    // Without events, the whole body is one chunk.
    const std::string plain = start(server.url("/plain"), "{}", false);
    EXPECT_EQ(windows_.wait_end(channel(plain)), (std::vector<Json>{chunk("whole answer\n\n data: not parsed"), kDone}));
}

TEST_F(AiBridge, TransportFailures) {
    // Nothing listens on the port of a closed server.
    int port = 0;
    {
        FakeServer gone;
        port = gone.port();
    }
    const std::string refused = start("http://127.0.0.1:" + std::to_string(port) + "/v1/chat/completions");
    auto events = windows_.wait_end(channel(refused));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0]["message"].get<std::string>().starts_with("Request failed: error sending request for url ("))
        << events[0];
    EXPECT_TRUE(events[0]["status"].is_null());

    // A header the client cannot send fails before anything goes out.
    FakeServer server;
    server.reply("POST", "/x", 200, "");
    const std::string bad = start(server.url("/x"), "{}", true, {{"Bad Name", "v"}});
    EXPECT_EQ(windows_.wait_end(channel(bad)), std::vector<Json>{error("Request failed: builder error")});
    const std::string split = start(server.url("/x"), "{}", true, {{"X-Key", "a\r\nInjected: 1"}});
    EXPECT_EQ(windows_.wait_end(channel(split)), std::vector<Json>{error("Request failed: builder error")});
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(AiBridge, RequestChecks) {
    struct Case {
        std::string url;
        std::string error;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"https://api.example.com/v1/chat/completions", ""},
        {"https://192.168.1.20/v1", ""},
        {"http://127.0.0.1:11434/v1/chat/completions", ""},
        {"http://[::1]:8080/v1", ""},
        {"http://LOCALHOST:11434/v1", ""},
        {"HTTP://localhost/v1", ""},
        {"http://192.168.1.20/v1", "Invalid input: http:// only allowed for localhost, got host 192.168.1.20"},
        {"http://localhost.evil.com/v1", "Invalid input: http:// only allowed for localhost, got host localhost.evil.com"},
        {"http://user@192.168.1.20/v1", "Invalid input: http:// only allowed for localhost, got host 192.168.1.20"},
        {"ftp://example.com/file", "Invalid input: Unsupported URL scheme: ftp"},
        {"file:///etc/passwd", "Invalid input: Unsupported URL scheme: file"},
        {"not a url", "Invalid input: Invalid URL not a url: relative URL without a base"},
        {"https://exa mple.com/", "Invalid input: Invalid URL https://exa mple.com/: invalid host character"},
        {"https://example.com:99999/", "Invalid input: Invalid URL https://example.com:99999/: invalid port number"},
    };
    for (const auto& c : cases) {
        const auto checked = ab::check_request(ab::AiFetchRequest{c.url, {}, "{}", true});
        if (c.error.empty()) {
            EXPECT_TRUE(checked) << c.url << ": " << (checked ? "" : checked.error().to_string());
        } else {
            ASSERT_FALSE(checked) << c.url;
            EXPECT_EQ(checked.error().to_string(), c.error);
        }
    }

    // The body limit: 2 MiB passes, one byte more is refused before anything is registered.
    const std::string url = "https://api.example.com/v1";
    EXPECT_TRUE(ab::check_request(ab::AiFetchRequest{url, {}, std::string(2097152, 'x'), true}));
    const auto big = ab::ai_fetch_stream_start(ab::AiFetchRequest{url, {}, std::string(2097153, 'x'), true}, bridge_state());
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().to_string(), "Invalid input: Request body too large (2097153 bytes, max 2097152)");
    std::lock_guard lock(bridge_state().mutex);
    EXPECT_TRUE(bridge_state().streams.empty());
}

TEST_F(AiBridge, StreamIdsAndCommandsByName) {
    const std::string id = ab::make_stream_id();
    const auto dash = id.find("-ThreadId");
    ASSERT_NE(dash, std::string::npos) << id;
    EXPECT_GT(dash, 15u);
    EXPECT_EQ(id.find_first_not_of("0123456789"), dash);
    EXPECT_EQ(id.substr(dash + 9).find_first_not_of("0123456789"), std::string::npos) << id;

    // Through the dispatcher: the request's keys, a refused URL, a silent cancel.
    auto [ok, answer] = quillory_test::invoke_by_name(
        "ai_fetch_stream_start", {{"req", {{"url", "http://10.0.0.1/v1"}, {"headers", Json::array()}, {"body", "{}"}, {"sse", true}}}});
    EXPECT_FALSE(ok);
    EXPECT_EQ(answer, "Invalid input: http:// only allowed for localhost, got host 10.0.0.1");
    auto [missing_ok, missing] = quillory_test::invoke_by_name(
        "ai_fetch_stream_start", {{"req", {{"url", "https://a.example/v1"}, {"headers", Json::array()}, {"body", "{}"}}}});
    EXPECT_FALSE(missing_ok) << missing;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(quillory_test::invoke_by_name("ai_fetch_stream_cancel", {{"streamId", "never-issued"}}), std::pair(true, Json(nullptr)));
}

TEST_F(AiBridge, CancelBeforeTheHeadAndDuringTheBody) {
    FakeServer server;
    // The head comes only after a while: the cancel finds the task waiting for it.
    server.on("POST", "/slow-head", [](const quillory_test::RecordedRequest&, httplib::Response& res) {
        std::this_thread::sleep_for(1500ms);
        res.set_content("data: late\n\n", "text/event-stream");
    });
    // A body that keeps coming: one block, then more every 50 ms for ever.
    server.on("POST", "/v1/chat/completions", [](const quillory_test::RecordedRequest&, httplib::Response& res) {
        res.set_chunked_content_provider("text/event-stream", [](size_t, httplib::DataSink& sink) {
            const std::string first = "data: first\n\n";
            if (!sink.write(first.data(), first.size())) return false;
            for (int i = 0; i < 400; ++i) {
                std::this_thread::sleep_for(50ms);
                if (!sink.write(": ping\n\n", 8)) return false;
            }
            sink.done();
            return true;
        });
    });

    const std::string head = start(server.url("/slow-head"));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(ab::ai_fetch_stream_cancel(bridge_state(), head));
    EXPECT_EQ(windows_.wait_end(channel(head)), std::vector<Json>{error("cancelled")});

    const std::string body = start(server.url("/v1/chat/completions"));
    for (int i = 0; i < 200 && windows_.count(channel(body)) == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(ab::ai_fetch_stream_cancel(bridge_state(), body));
    ASSERT_TRUE(ab::ai_fetch_stream_cancel(bridge_state(), body));  // twice: still silent
    EXPECT_EQ(windows_.wait_end(channel(body)), (std::vector<Json>{chunk("first"), error("cancelled")}));
    // After the end the id is gone; cancelling it again changes nothing.
    ASSERT_TRUE(ab::ai_fetch_stream_cancel(bridge_state(), body));
    EXPECT_EQ(windows_.events(channel(body)).size(), 2u);
}

TEST_F(AiBridge, EventsWaitUntilThePageListens) {
    // A local server that refuses at once: the whole stream may end before the page has
    // its id. Nothing is sent to the channel until it is listened to, then all in order.
    int port = 0;
    {
        FakeServer gone;
        port = gone.port();
    }
    auto id = ab::ai_fetch_stream_start(
        ab::AiFetchRequest{"http://127.0.0.1:" + std::to_string(port) + "/v1", {}, "{}", true}, bridge_state());
    ASSERT_TRUE(id);
    for (int i = 0; i < 100; ++i) {
        std::lock_guard lock(bridge_state().mutex);
        if (bridge_state().streams.empty()) break;
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(windows_.count(channel(*id)), 0u);
    windows_.listen(channel(*id));
    const auto events = windows_.wait_end(channel(*id));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["kind"], "error");
}

TEST(HeldChannel, GivesUpWaitingAfterItsLimits) {
    FakeWindows windows;
    namespace he = quillory_lib::services::held_events;
    // Past the count limit the events go out even though nobody listens.
    auto by_count = he::HeldChannel::open(&windows, "ai-stream://count", {.max_wait = 60s, .max_held = 3});
    for (int i = 0; i < 4; ++i) by_count->send(Json(i));
    // Past the time limit likewise.
    auto by_time = he::HeldChannel::open(&windows, "ai-stream://time", {.max_wait = 100ms, .max_held = 1000});
    by_time->send(Json("late"));
    for (int i = 0; i < 300 && (windows.count("ai-stream://count") < 4 || windows.count("ai-stream://time") < 1); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(windows.events("ai-stream://count"), (std::vector<Json>{0, 1, 2, 3}));
    EXPECT_EQ(windows.events("ai-stream://time"), std::vector<Json>{"late"});
}

TEST(SseReader, SplitCharactersAndInvalidBytes) {
    // Every split point of a text with 2-, 3- and 4-byte characters gives the same chunk.
    const std::string text = "data: é中😀x\n\n";
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        sse::SseReader reader;
        auto first = reader.feed(std::string_view(text).substr(0, cut));
        auto second = reader.feed(std::string_view(text).substr(cut));
        first.data.insert(first.data.end(), second.data.begin(), second.data.end());
        EXPECT_EQ(first.data, std::vector<std::string>{"é中😀x"}) << cut;
    }
    sse::SseReader reader;
    EXPECT_EQ(reader.feed("data: a\xFF" "b\xE4\xB8\n\n").data, std::vector<std::string>{"a\xEF\xBF\xBD" "b\xEF\xBF\xBD"});
}

}  // namespace
