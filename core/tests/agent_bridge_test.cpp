// The agent bridge against a fake agent program: its command line and refusals, how
// output becomes line events, sends, stops that escalate, respawns under the same id,
// and a process that stops reading or writes bytes that are not UTF-8.
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/claude_bridge.h"
#include "services/agent_process/agent_process.h"
#include "test_support.h"

namespace fs = std::filesystem;
namespace cb = quillory_lib::commands::claude_bridge;
namespace ap = quillory_lib::services::agent_process;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Found relative to this source file, so the tests do not depend on the working directory.
const fs::path kFakeAgent = fs::absolute(fs::path(__FILE__)).parent_path() / "fixtures" / "agent" / "fake_agent.py";

// Records every broadcast event with its channel and wakes waiters; targeted emits are refused,
// only "main" is reported as a window, and main-thread work runs inline on the calling thread.
class RecordingApp : public quillory_lib::AppHandle {
public:
    void emit(std::string_view event, const ordered_json& payload) override {
        std::lock_guard g(m_);
        events_.emplace_back(std::string(event), payload);
        cv_.notify_all();
    }
    bool emit_to(std::string_view, std::string_view, const ordered_json&) override { return false; }
    std::vector<std::string> window_labels() override { return {"main"}; }
    void run_on_main(std::function<void()> fn) override { fn(); }

    // Payloads on `channel`, once `done` holds for them (or after 60 s).
    std::vector<ordered_json> wait(const std::string& channel, const std::function<bool(const std::vector<ordered_json>&)>& done) {
        // The predicate runs under the lock at each wakeup, and the final snapshot is returned
        // even on timeout, so a stalled test fails on its assertions rather than hanging.
        std::unique_lock g(m_);
        std::vector<ordered_json> got;
        cv_.wait_for(g, 60s, [&] {
            got = on(channel);
            return done(got);
        });
        return on(channel);
    }
    std::vector<ordered_json> wait_exits(const std::string& channel, std::size_t n) {
        return wait(channel, [n](const auto& v) { return count_kind(v, "exit") >= n; });
    }
    // Counts events whose "kind" equals `kind`, e.g. "exit" or "stderr-line".
    static std::size_t count_kind(const std::vector<ordered_json>& v, const std::string& kind) {
        return std::count_if(v.begin(), v.end(), [&](const auto& e) { return e["kind"] == kind; });
    }

private:
    // Called only with `m_` held; filters the recorded events down to one channel, keeping their
    // order.
    std::vector<ordered_json> on(const std::string& channel) {
        std::vector<ordered_json> r;
        for (const auto& [name, payload] : events_)
            if (name == channel) r.push_back(payload);
        return r;
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::pair<std::string, ordered_json>> events_;
};

// Only the program path and id are set; every other request field keeps its default.
cb::ClaudeSpawnRequest request(const std::string& id) {
    cb::ClaudeSpawnRequest r;
    r.cli_path = kFakeAgent.string();
    r.session_uuid = id;
    return r;
}

// One stream-json user message serialised onto a single line, the form the fake agent reads.
std::string user_line(const std::string& text) {
    return ordered_json{{"type", "user"}, {"message", {{"role", "user"}, {"content", text}}}}.dump();
}

// Each stdout line is parsed as JSON and reduced to its "type", or "" when it has none.
std::vector<std::string> stdout_types(const std::vector<ordered_json>& events) {
    std::vector<std::string> r;
    for (const auto& e : events)
        if (e["kind"] == "stdout-line") r.push_back(ordered_json::parse(e["data"].get<std::string>()).value("type", ""));
    return r;
}

bool has_stdout(const std::vector<ordered_json>& events, std::string_view needle) {
    for (const auto& e : events)
        if (e["kind"] == "stdout-line" && e["data"].get<std::string>().find(needle) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(AgentBridge, CommandLineFollowsTheRequest) {
    struct Case {
        const char* what;
        cb::ClaudeSpawnRequest req;
        std::vector<std::string> tail;  // after the fixed flags
    };
    // "abcdefgh" is eight characters, the shortest id the refusal table accepts.
    const auto base = [](auto edit) {
        cb::ClaudeSpawnRequest r;
        r.session_uuid = "abcdefgh";
        edit(r);
        return r;
    };
    // The expected tail fixes the order: session or resume flag, system prompt, permission mode,
    // model, one "--add-dir" per folder, then the extra arguments unchanged.
    const std::vector<Case> cases = {
        {"bare", base([](auto&) {}), {"--session-id", "abcdefgh"}},
        {"resume", base([](auto& r) { r.resume = true; }), {"--resume", "abcdefgh"}},
        {"empty optionals add nothing",
         base([](auto& r) {
             r.system_prompt = "";
             r.permission_mode = "";
             r.model = "";
             // The empty folder is dropped, while an empty extra argument below is still passed
             // through.
             r.add_dirs = {"", "/p"};
         }),
         {"--session-id", "abcdefgh", "--add-dir", "/p"}},
        {"all, in order",
         base([](auto& r) {
             r.system_prompt = "be brief";
             r.permission_mode = "plan";
             r.model = "opus";
             r.add_dirs = {"/a", "/b"};
             // "--print=x" and "--PRINT" are accepted, so refusal matches only the exact flag.
             r.extra_args = {"--verbose", "", "--print=x", "--PRINT"};
         }),
         {"--session-id", "abcdefgh", "--append-system-prompt", "be brief", "--permission-mode", "plan", "--model", "opus",
          "--add-dir", "/a", "--add-dir", "/b", "--verbose", "", "--print=x", "--PRINT"}},
    };
    // These flags always come first, ahead of anything taken from the request.
    const std::vector<std::string> fixed = {"-p",          "--input-format", "stream-json", "--output-format",
                                            "stream-json", "--include-partial-messages",  "--verbose"};
    for (const auto& c : cases) {
        auto expected = fixed;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        // Every case must also pass the request check, since none uses a refused flag.
        EXPECT_EQ(cb::agent_arguments(c.req), expected) << c.what;
        EXPECT_TRUE(cb::check_spawn_request(c.req)) << c.what;
    }
}

TEST(AgentBridge, RefusesBadIdsAndManagedFlagsInOrder) {
    struct Case {
        std::string id;
        std::vector<std::string> extra;
        std::string error;  // empty: accepted
    };
    const std::string s64(64, 'a');
    // Ids of 8 to 64 characters are accepted, e.g. 7 and 65 are refused; a space or a non-ASCII
    // byte is refused for its characters.
    const std::vector<Case> cases = {
        {"abcdefg", {}, "Invalid input: session_uuid length out of range: abcdefg"},
        {"abcdefgh", {}, ""},
        {s64, {}, ""},
        {s64 + "b", {}, "Invalid input: session_uuid length out of range: " + s64 + "b"},
        {"abcd efgh", {}, "Invalid input: session_uuid must be alphanumeric with dashes/underscores: abcd efgh"},
        {"A-b_9", {}, "Invalid input: session_uuid length out of range: A-b_9"},
        {"abcdefg\xc3\xa9", {}, "Invalid input: session_uuid must be alphanumeric with dashes/underscores: abcdefg\xc3\xa9"},
        {"a b", {"--ok", "--print", "-p"}, "Invalid input: extra_args may not include --print"},
        {"abcdefgh", {"--continue"}, "Invalid input: extra_args may not include --continue"},
    };
    for (const auto& c : cases) {
        cb::ClaudeSpawnRequest r;
        r.session_uuid = c.id;
        r.extra_args = c.extra;
        const auto got = cb::check_spawn_request(r);
        EXPECT_EQ(got ? "" : got.error().to_string(), c.error) << c.id;
    }
}

TEST(AgentBridge, SpawnFailuresRegisterNothing) {
    RecordingApp app;
    cb::ClaudeBridgeState state;
    // Detection ran and found nothing.
    state.detected = std::optional<cb::DetectedCli>{};
    auto bad_id = request("bad id");
    bad_id.cli_path.reset();
    // No program known: that is reported before the bad id.
    EXPECT_EQ(cb::claude_cli_spawn(app, state, bad_id).error().to_string(), "claude CLI not found on PATH");
    // An empty path counts the same as none.
    bad_id.cli_path = "";
    EXPECT_EQ(cb::claude_cli_spawn(app, state, bad_id).error().to_string(), "claude CLI not found on PATH");

    auto missing = request("session-missing");
    missing.cli_path = "/nonexistent/claude";
    // The launch error carries the OS message and errno, here 2 for a missing file.
    EXPECT_EQ(cb::claude_cli_spawn(app, state, missing).error().to_string(),
              "Failed to spawn claude CLI: No such file or directory (os error 2)");
    auto bad_cwd = request("session-badcwd");
    bad_cwd.cwd = "/nonexistent-folder";
    EXPECT_TRUE(cb::claude_cli_spawn(app, state, bad_cwd).error().to_string().starts_with("Failed to spawn claude CLI: "));
    // Neither failed spawn left a session behind.
    EXPECT_FALSE(state.sessions->contains("session-missing"));
    EXPECT_FALSE(state.sessions->contains("session-badcwd"));

    // The detected program stands in when no path is given.
    state.detected = std::optional<cb::DetectedCli>(cb::DetectedCli{.path = kFakeAgent.string(), .version = std::nullopt});
    auto detected = request("session-detected");
    detected.cli_path.reset();
    ASSERT_EQ(cb::claude_cli_spawn(app, state, detected).value(), "session-detected");
    // The session is stopped and its exit awaited so no fake agent outlives the test.
    ASSERT_TRUE(cb::claude_cli_kill(state, "session-detected"));
    app.wait_exits("claude-stream://session-detected", 1);
}

TEST(AgentBridge, ASpawnWithoutAPathDetectsOnceAndRunsTheProgramFound) {
    quillory_test::TempDir t;
    const fs::path bin = t / "bin";
    fs::create_directories(bin);
    fs::create_directories(t / "home");
    // Answers the version probe itself and is the fake agent otherwise.
    quillory_test::write_file(bin / "claude", "#!/bin/sh\n[ \"$1\" = --version ] && { echo '9.9.9 (fake)'; exit 0; }\nexec \"" +
                                                  kFakeAgent.string() + "\" \"$@\"\n");
    fs::permissions(bin / "claude", fs::perms(0755));
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    ::setenv("HOME", (t / "home").c_str(), 1);
    RecordingApp app;
    cb::ClaudeBridgeState state;
    auto req = request("session-found-1");
    req.cli_path.reset();
    const auto spawned = cb::claude_cli_spawn(app, state, req);
    ::setenv("PATH", old_path.c_str(), 1);
    ::setenv("HOME", old_home.c_str(), 1);
    ASSERT_TRUE(spawned) << spawned.error().to_string();
    ASSERT_TRUE(state.detected.has_value() && state.detected->has_value());
    // The detected version is the probe's output line.
    EXPECT_EQ(**state.detected, (cb::DetectedCli{.path = (bin / "claude").string(), .version = "9.9.9 (fake)"}));
    // The window's own question gets the same, cached answer.
    EXPECT_EQ(cb::claude_cli_detect(state), *state.detected);

    ASSERT_TRUE(cb::claude_cli_send(state, "session-found-1", user_line("hello")));
    auto events = app.wait("claude-stream://session-found-1",
                           [](const auto& v) { return stdout_types(v).size() >= 4; });
    EXPECT_EQ(stdout_types(events), (std::vector<std::string>{"system", "stream_event", "assistant", "result"}));
    ASSERT_TRUE(cb::claude_cli_kill(state, "session-found-1"));
    app.wait_exits("claude-stream://session-found-1", 1);
}

TEST(AgentBridge, RunsInTheProjectAndRelaysAConversation) {
    quillory_test::TempDir project;
    const auto record = project / "record.json";
    ::setenv("FAKE_AGENT_RECORD", record.c_str(), 1);
    RecordingApp app;
    cb::ClaudeBridgeState state;
    auto req = request("session-talk-1");
    req.cwd = project.path().string();
    req.add_dirs = {project.path().string()};
    req.permission_mode = "plan";
    const auto spawned = cb::claude_cli_spawn(app, state, req);
    ::unsetenv("FAKE_AGENT_RECORD");
    ASSERT_TRUE(spawned) << spawned.error().to_string();
    const std::string channel = "claude-stream://session-talk-1";

    ASSERT_TRUE(cb::claude_cli_send(state, "session-talk-1", user_line("hello")));
    // This message makes the agent write a line to stderr, ending in a non-ASCII character that
    // must arrive intact.
    ASSERT_TRUE(cb::claude_cli_send(state, "session-talk-1", user_line("!stderr warn\xc3\xa9") + "\n"));
    auto events = app.wait(channel, [](const auto& v) {
        return RecordingApp::count_kind(v, "stderr-line") >= 1 && stdout_types(v).size() >= 4;
    });
    EXPECT_EQ(stdout_types(events), (std::vector<std::string>{"system", "stream_event", "assistant", "result"}));
    EXPECT_EQ(RecordingApp::count_kind(events, "stderr-line"), 1u);
    for (const auto& e : events)
        if (e["kind"] == "stderr-line") {
            EXPECT_EQ(e.dump(), R"({"kind":"stderr-line","data":"warné"})");
        }

    const auto recorded = ordered_json::parse(quillory_test::read_file(record));
    // Compared after canonicalising, since the agent reports its resolved working folder.
    EXPECT_EQ(fs::path(recorded["cwd"].get<std::string>()), fs::canonical(project.path()));
    EXPECT_EQ(recorded["argv"], ordered_json(cb::agent_arguments(req)));

    EXPECT_TRUE(cb::claude_cli_kill(state, "session-talk-1"));
    // Killing a session that is already stopping, or one that never existed (below), still
    // succeeds.
    EXPECT_TRUE(cb::claude_cli_kill(state, "session-talk-1"));  // a second kill is no error
    events = app.wait_exits(channel, 1);
    EXPECT_EQ(events.back()["kind"], "exit");
    // After its exit the session is gone, so a send fails with an unknown-session error.
    EXPECT_EQ(cb::claude_cli_send(state, "session-talk-1", "x").error().to_string(), "Unknown claude session: session-talk-1");
    EXPECT_TRUE(cb::claude_cli_kill(state, "never-spawned"));
}

TEST(AgentBridge, LineEndsTable) {
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    // Exactly one CR before an LF is dropped, other CRs stay, a final line without an LF is still
    // emitted at `finish`, and once a line is not UTF-8 no further lines are emitted, valid or
    // not.
    const std::vector<Case> cases = {
        {"lf and crlf", {"a\nb\r\n"}, {"a", "b"}},
        {"split across reads", {"ab", "c\r", "\nd", "\n"}, {"abc", "d"}},
        {"inner cr kept", {"a\rb\n"}, {"a\rb"}},
        {"only one cr removed", {"a\r\r\n"}, {"a\r"}},
        {"empty lines", {"\n\r\n"}, {"", ""}},
        {"last line without lf", {"a\nlast"}, {"a", "last"}},
        {"last line keeps its cr", {"end\r"}, {"end\r"}},
        {"invalid utf-8 ends the events", {"ok\n", "bad\xff\n", "later\n", "tail"}, {"ok"}},
        {"cut utf-8 joined across reads", {"\xc3", "\xa9\n"}, {"\xc3\xa9"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        ap::LineRelay relay(ap::Event::Kind::StdoutLine, [&](const ap::Event& e) { got.push_back(e.data); });
        for (const auto& chunk : c.chunks) relay.feed(chunk);
        relay.finish();
        EXPECT_EQ(got, c.lines) << c.what;
    }
}

TEST(AgentBridge, ExitComesAfterEveryLineAndCarriesTheCode) {
    auto registry = ap::Registry::create();
    std::mutex m;
    std::condition_variable cv;
    std::vector<ap::Event> events;
    const auto emit = [&](const ap::Event& e) {
        std::lock_guard g(m);
        events.push_back(e);
        cv.notify_all();
    };
    quillory_lib::services::child_process::Command cmd{
        "/bin/sh", {"-c", "i=0; while [ $i -lt 3000 ]; do echo line$i; i=$((i+1)); done; printf 'no-end'; exit 3"}, {}, {}};
    ASSERT_TRUE(registry->spawn("session-lines", cmd, emit));
    std::unique_lock g(m);
    ASSERT_TRUE(cv.wait_for(g, 60s, [&] { return !events.empty() && events.back().kind == ap::Event::Kind::Exit; }));
    // 3000 lines plus "no-end" plus the exit event makes 3002, with the exit strictly last.
    ASSERT_EQ(events.size(), 3002u);
    EXPECT_EQ(events[2999].data, "line2999");
    EXPECT_EQ(events[3000].data, "no-end");
    EXPECT_EQ(events.back().code, 3);
    g.unlock();
    // The registry entry is removed only after the exit event, so it is polled for up to two
    // seconds.
    for (int i = 0; i < 100 && registry->contains("session-lines"); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(registry->contains("session-lines"));
}

TEST(AgentBridge, BadUtf8OnStderrStillDrainsThePipe) {
    RecordingApp app;
    cb::ClaudeBridgeState state;
    ASSERT_TRUE(cb::claude_cli_spawn(app, state, request("session-utf8")));
    const std::string channel = "claude-stream://session-utf8";
    // Bytes that are not UTF-8 on stderr, then far more than a pipe holds: the agent only
    // gets to its next reply if stderr is still read.
    ASSERT_TRUE(cb::claude_cli_send(state, "session-utf8", user_line("!stderr before")));
    ASSERT_TRUE(cb::claude_cli_send(state, "session-utf8", user_line("!rawerr b'bad\\xff\\n'")));
    ASSERT_TRUE(cb::claude_cli_send(state, "session-utf8", user_line("!stderr after")));
    ASSERT_TRUE(cb::claude_cli_send(state, "session-utf8", user_line("!flood 400")));
    ASSERT_TRUE(cb::claude_cli_send(state, "session-utf8", user_line("still there")));
    auto events = app.wait(channel, [](const auto& v) { return has_stdout(v, "echo: still there"); });
    cb::claude_cli_kill(state, "session-utf8");
    events = app.wait_exits(channel, 1);
    // Only the first stderr line counts; everything after the bad bytes is read but not emitted.
    EXPECT_EQ(RecordingApp::count_kind(events, "stderr-line"), 1u) << "only the line before the bad one";
    // Counts only stdout-line events, written as 1 + 3 + 3.
    EXPECT_EQ(stdout_types(events).size(), 1u + 3u + 3u) << "standard output carries on";
}

TEST(AgentBridge, WriteToAnEndedReaderFailsWithoutSigpipe) {
    auto registry = ap::Registry::create();
    std::atomic<int> exits = 0;
    // The child closes its standard input and then only sleeps.
    quillory_lib::services::child_process::Command cmd{"/bin/sh", {"-c", "exec 0<&-; sleep 30"}, {}, {}};
    ASSERT_TRUE(registry->spawn("session-closed", cmd, [&](const ap::Event& e) { exits += e.kind == ap::Event::Kind::Exit; }));
    // Gives the child time to close its end before the write.
    std::this_thread::sleep_for(200ms);
    // The write fails with EPIPE instead of a SIGPIPE ending the test process.
    const auto sent = registry->send("session-closed", std::string(100000, 'x'));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().stage, ap::SendStage::Line);
    EXPECT_EQ(sent.error().code, EPIPE);
    registry->kill("session-closed");
    // Waits up to five seconds for exactly one exit event.
    for (int i = 0; i < 250 && exits == 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(exits, 1);

    cb::ClaudeBridgeState state;
    RecordingApp app;
    quillory_test::TempDir dir;
    const auto script = dir / "closes.sh";
    quillory_test::write_file(script, "#!/bin/sh\nexec 0<&-\nsleep 30\n");
    fs::permissions(script, fs::perms::owner_all);
    auto req = request("session-closed-2");
    req.cli_path = script.string();
    ASSERT_TRUE(cb::claude_cli_spawn(app, state, req));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(cb::claude_cli_send(state, "session-closed-2", std::string(100000, 'y')).error().to_string(),
              "write to claude stdin failed: Broken pipe (os error 32)");
    // The failed send does not remove the session, so it still has to be killed.
    EXPECT_TRUE(state.sessions->contains("session-closed-2")) << "a failed send leaves the session registered";
    cb::claude_cli_kill(state, "session-closed-2");
    app.wait_exits("claude-stream://session-closed-2", 1);
}

TEST(AgentBridge, StopEscalatesWhenTermIsIgnored) {
    RecordingApp app;
    cb::ClaudeBridgeState state;
    // The stubborn child gets 300 ms after the polite stop before being killed outright.
    state.sessions->kill_grace = 300ms;
    ::setenv("FAKE_AGENT_IGNORE_TERM", "1", 1);
    const auto spawned = cb::claude_cli_spawn(app, state, request("session-stubborn"));
    ::unsetenv("FAKE_AGENT_IGNORE_TERM");
    ASSERT_TRUE(spawned);
    const std::string channel = "claude-stream://session-stubborn";
    // Any event shows the agent is running, with its handler for the stop signal in place.
    app.wait(channel, [](const auto& v) { return !v.empty(); });  // running, with its handler set
    cb::claude_cli_kill(state, "session-stubborn");
    const auto events = app.wait_exits(channel, 1);
    ASSERT_EQ(RecordingApp::count_kind(events, "exit"), 1u);
    // A process ended by a signal has no exit code, so "code" is null.
    EXPECT_EQ(events.back().dump(), R"({"kind":"exit","code":null})") << "ended by SIGKILL";
}

TEST(AgentBridge, RespawnUnderTheSameIdKeepsTheNewerSession) {
    RecordingApp app;
    cb::ClaudeBridgeState state;
    const std::string id = "session-respawn";
    const std::string channel = "claude-stream://" + id;
    ASSERT_TRUE(cb::claude_cli_spawn(app, state, request(id)));
    app.wait(channel, [](const auto& v) { return !v.empty(); });
    auto again = request(id);
    again.resume = true;
    // A second spawn under the same id replaces the first, whose process then exits.
    ASSERT_TRUE(cb::claude_cli_spawn(app, state, again));
    // The older process ends; its waiter must leave the newer entry alone.
    app.wait_exits(channel, 1);
    // Gives the older process's clean-up time to run before checking that the newer entry
    // survived.
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(state.sessions->contains(id));
    ASSERT_TRUE(cb::claude_cli_send(state, id, user_line("after respawn")));
    auto events = app.wait(channel, [](const auto& v) { return has_stdout(v, "echo: after respawn"); });
    // Still only one exit: the newer process is alive and answering.
    EXPECT_EQ(RecordingApp::count_kind(events, "exit"), 1u);

    // Stop and respawn at once: the newer process survives the older one's clean-up.
    cb::claude_cli_kill(state, id);
    // Respawned before the killed process has exited, so its clean-up runs while the newer entry
    // is already registered.
    ASSERT_TRUE(cb::claude_cli_spawn(app, state, again));
    app.wait_exits(channel, 2);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(state.sessions->contains(id));
    EXPECT_TRUE(cb::claude_cli_send(state, id, user_line("still alive")));
    cb::claude_cli_kill(state, id);
    app.wait_exits(channel, 3);
}
