// The single-instance hand-over: the message, the private folder, the lock and socket
// between two claimants, refusals of foreign and oversized peers, the real binary as a
// second launch, and the running instance's "cli-open".
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "framework/app_handle.h"
#include "framework/logging.h"
#include "lib/second_instance.h"
#include "services/single_instance.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
namespace si = quillory_lib::services::single_instance;
using quillory_test::TempDir;
using AppResultClaim = quillory_lib::AppResult<si::Claim>;

// What a primary received, for the test thread to wait on.
class Inbox {
public:
    bool accept = true;
    bool deliver(si::HandOver h) {
        std::lock_guard lock(mutex_);
        got_.push_back(std::move(h));
        changed_.notify_all();
        return accept;
    }
    std::vector<si::HandOver> wait_for(size_t n, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return got_.size() >= n; });
        return got_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<si::HandOver> got_;
};

std::unique_ptr<si::Primary> become_primary(const std::filesystem::path& folder, const std::string& key, Inbox& inbox) {
    auto claimed = si::claim(folder, key, {"/", {"quillory"}});
    if (!claimed || !std::holds_alternative<std::unique_ptr<si::Primary>>(*claimed)) {
        ADD_FAILURE() << "the first claimant did not become primary";
        return nullptr;
    }
    auto primary = std::move(std::get<std::unique_ptr<si::Primary>>(*claimed));
    primary->serve([&inbox](si::HandOver h) { return inbox.deliver(std::move(h)); });
    return primary;
}

// Sends raw bytes to the socket and answers what came back.
std::string send_raw(const std::filesystem::path& socket_path, const std::string& bytes) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket_path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return "<no connection>";
    }
    size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    std::string answer;
    char buf[64];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<size_t>(n));
    close(fd);
    return answer;
}

TEST(SingleInstanceMessage, RoundTripAndRefusals) {
    const si::HandOver h{"/home/u/notes", {"/usr/bin/quillory", "-g", "ch 1.md:3:4", "第一章.md"}};
    EXPECT_EQ(si::decode(si::encode(h)), h);
    // Bytes that are not UTF-8 travel replaced, as paths reach the payload.
    EXPECT_EQ(si::decode(si::encode({"/tmp/\xff", {"q", "a\xfe.md"}}))->argv[1], "a\xEF\xBF\xBD.md");

    const std::vector<std::string> refused = {
        "{\"cwd\":\"/\",\"argv\":[\"q\",\"\xff\"]}",  // not UTF-8
        "not json",
        "[\"q\"]",
        R"({"cwd":"/"})",
        R"({"cwd":"/","argv":[]})",
        R"({"cwd":1,"argv":["q"]})",
        R"({"cwd":"/","argv":["q",2]})",
    };
    for (const auto& m : refused) EXPECT_FALSE(si::decode(m).has_value()) << m;
}

TEST(SingleInstanceFolder, OnlyAPrivateFolderOfThisUser) {
    TempDir dir;
    EXPECT_TRUE(si::ensure_private_folder(dir / "fresh").has_value());
    struct stat st {};
    ASSERT_EQ(stat((dir / "fresh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::filesystem::create_directory(dir / "open");
    chmod((dir / "open").c_str(), 0755);
    std::filesystem::create_directory_symlink(dir / "fresh", dir / "link");
    quillory_test::write_file(dir / "file", "");
    std::filesystem::create_directory(dir / "theirs");
    chmod((dir / "theirs").c_str(), 0700);
    ASSERT_EQ(chown((dir / "theirs").c_str(), 65534, 65534), 0);
    for (const char* name : {"open", "link", "file", "theirs"}) {
        const auto r = si::ensure_private_folder(dir / name);
        ASSERT_FALSE(r.has_value()) << name;
        EXPECT_EQ(r.error().to_string(),
                  "Path not allowed: " + (dir / name).string() + " is not a private folder of this user");
    }
}

TEST(SingleInstanceClaim, SecondClaimantHandsOverAndHearsTheAnswer) {
    TempDir dir;
    Inbox inbox;
    auto primary = become_primary(dir.path(), "k1", inbox);
    ASSERT_TRUE(primary);
    const si::HandOver mine{"/work/other", {"quillory", "b.md"}};
    auto second = si::claim(dir.path(), "k1", mine);
    ASSERT_TRUE(second.has_value()) << second.error().to_string();
    EXPECT_TRUE(std::holds_alternative<si::HandedOver>(*second));
    EXPECT_EQ(inbox.wait_for(1), std::vector<si::HandOver>{mine});

    // Another key is another data root: its own primary.
    Inbox other;
    EXPECT_TRUE(become_primary(dir.path(), "k2", other));

    // A hand-over the running instance could not act on is no success.
    inbox.accept = false;
    auto refused = si::claim(dir.path(), "k1", mine);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(), "the running instance did not confirm the hand-over");

    // Once the primary is gone, the next launch takes over, over its stale socket file.
    const auto socket_path = primary->socket_path();
    primary.reset();
    quillory_test::write_file(socket_path, "stale");
    Inbox next;
    EXPECT_TRUE(become_primary(dir.path(), "k1", next));
}

// A primary on its way out takes the message and ends without acting on it: the launch
// must not be lost (under a test driver it would never show a window) but run itself.
TEST(SingleInstanceClaim, PrimaryQuittingDuringTheHandOverLeavesTheLaunchToRunItself) {
    TempDir dir;
    std::mutex mutex;
    std::condition_variable changed;
    bool received = false;
    bool quit = false;
    auto claimed = si::claim(dir.path(), "k", {"/", {"quillory"}});
    ASSERT_TRUE(claimed && std::holds_alternative<std::unique_ptr<si::Primary>>(*claimed));
    auto primary = std::move(std::get<std::unique_ptr<si::Primary>>(*claimed));
    primary->serve([&](si::HandOver) {
        std::unique_lock lock(mutex);
        received = true;
        changed.notify_all();
        changed.wait(lock, [&] { return quit; });
        return false;  // the event loop has gone: nothing delivered
    });

    std::optional<AppResultClaim> second;
    std::thread launch([&] { second.emplace(si::claim(dir.path(), "k", {"/elsewhere", {"quillory", "a.md"}})); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return received; }));
        quit = true;
        changed.notify_all();
    }
    primary.reset();
    launch.join();
    ASSERT_TRUE(second && second->has_value()) << second->error().to_string();
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<si::Primary>>(**second));
}

TEST(SingleInstanceClaim, ForeignAndOversizedPeersAreRefused) {
    TempDir dir;
    Inbox inbox;
    auto primary = become_primary(dir.path(), "k", inbox);
    ASSERT_TRUE(primary);

    EXPECT_EQ(send_raw(primary->socket_path(), std::string(si::kMaxMessageBytes + 1, ' ')), "");
    EXPECT_EQ(send_raw(primary->socket_path(), "{\"cwd\":\"/\",\"argv\":[\"q\xff\"]}"), "");

    // Another user who can reach the socket (here through a folder opened up on purpose).
    chmod(dir.path().c_str(), 0755);
    chmod(primary->socket_path().c_str(), 0777);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        _exit(send_raw(primary->socket_path(), si::encode({"/", {"q", "x.md"}})) == "" ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // The same user is still served afterwards, and nothing refused reached the inbox.
    EXPECT_EQ(send_raw(primary->socket_path(), si::encode({"/", {"q", "ok.md"}})), "ok");
    const auto got = inbox.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].argv[1], "ok.md");
}

// The real program as the second launch: started in another folder with a file, it
// hands its folder and arguments to the running instance and ends with 0, no display.
TEST(SingleInstanceBinary, SecondLaunchHandsOverAndExitsZero) {
    TempDir home;
    TempDir elsewhere;
    std::filesystem::create_directory(home / "run");
    chmod((home / "run").c_str(), 0700);
    Inbox inbox;
    ASSERT_TRUE(si::ensure_private_folder(home / "run" / "quillory").has_value());
    auto primary = become_primary(home / "run" / "quillory", si::instance_key(home / ".quillory"), inbox);
    ASSERT_TRUE(primary);

    quillory_test::ProcessOptions opts;
    opts.cwd = elsewhere.path();
    opts.env = {{"HOME", home.path().string()},
                {"XDG_RUNTIME_DIR", (home / "run").string()},
                {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                {"NO_AT_BRIDGE", "1"}};
    opts.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
    const auto r = quillory_test::run_process({QUILLORY_BIN, "-g", "notes.md:7:2"}, opts);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto got = inbox.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].cwd, std::filesystem::canonical(elsewhere.path()).string());
    EXPECT_EQ(got[0].argv, (std::vector<std::string>{QUILLORY_BIN, "-g", "notes.md:7:2"}));

    // With the running instance refusing, the launch says so and fails.
    inbox.accept = false;
    const auto refused = quillory_test::run_process({QUILLORY_BIN, "x.md"}, opts);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("failed to hand over to the running instance: the running instance did not confirm the hand-over"),
              std::string::npos)
        << refused.err;
}

// The running instance's side: which window is chosen and what it is sent.
class CliOpenWindows : public quillory_lib::AppHandle {
public:
    std::vector<std::string> labels;
    std::vector<std::string> calls;  // "front:label", "emit:label"
    nlohmann::ordered_json payload;
    void emit(std::string_view, const nlohmann::ordered_json&) override { calls.push_back("emit-all"); }
    bool emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& p) override {
        calls.push_back(fmt::format("{}:{}", event, label));
        payload = p;
        return true;
    }
    std::vector<std::string> window_labels() override { return labels; }
    bool bring_to_front(std::string_view label) override {
        calls.push_back(fmt::format("front:{}", label));
        return true;
    }
    void run_on_main(std::function<void()> fn) override { fn(); }
};

TEST(SecondInstance, TargetWindowTable) {
    struct Case {
        std::vector<std::string> labels;
        std::optional<std::string> target;
    };
    const std::vector<Case> cases = {
        {{"quillory-5", "main"}, "main"},
        {{"quillory-9", "quillory-10"}, "quillory-10"},  // byte order, not numeric
        {{"quillory-2-7"}, "quillory-2-7"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(quillory_lib::choose_cli_target(c.labels), c.target) << c.labels.size();
}

TEST(SecondInstance, PayloadGoesToTheFrontedTarget) {
    TempDir dir;
    std::filesystem::create_directory(dir / "book");
    quillory_test::write_file(dir / "a.md", "");
    struct Case {
        std::vector<std::string> argv;
        std::string payload;
    };
    const std::string d = dir.path().string();
    const std::vector<Case> cases = {
        {{"q"}, R"({"files":[],"folders":[],"force_new_window":false,"target_label":"main"})"},
        {{"q", "-n", "a.md"}, R"({"files":[{"path":")" + d + R"(/a.md","line":null,"col":null}],"folders":[],"force_new_window":true,"target_label":"main"})"},
        {{"q", "-g", "a.md:12:3"}, R"({"files":[{"path":")" + d + R"(/a.md","line":12,"col":3}],"folders":[],"force_new_window":false,"target_label":"main"})"},
        {{"q", "book", "pic.png"}, R"({"files":[],"folders":[")" + d + R"(/book"],"force_new_window":false,"target_label":"main"})"},
    };
    for (const auto& c : cases) {
        CliOpenWindows app;
        app.labels = {"quillory-1", "main"};
        quillory_lib::on_second_instance(app, c.argv, d);
        EXPECT_EQ(app.calls, (std::vector<std::string>{"front:main", "cli-open:main"})) << c.argv.size();
        EXPECT_EQ(app.payload.dump(), c.payload);  // the record's key order
    }
    CliOpenWindows none;
    quillory_lib::on_second_instance(none, {"q", "a.md"}, d);
    EXPECT_TRUE(none.calls.empty());
}

}  // namespace

namespace {

// A page that subscribes late: the event must wait for it instead of being lost.
class LoadingWindow : public quillory_lib::AppHandle {
public:
    std::atomic<bool> listening{false};
    void emit(std::string_view, const nlohmann::ordered_json&) override {}
    bool emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& p) override {
        std::lock_guard lock(mutex_);
        sent_.push_back(fmt::format("{}:{}:{}", event, label, p.at("files").size()));
        changed_.notify_all();
        return true;
    }
    std::vector<std::string> window_labels() override { return {"main"}; }
    bool listens(std::string_view, std::string_view event) override { return event == "cli-open" && listening; }
    void run_on_main(std::function<void()> fn) override { fn(); }
    std::vector<std::string> wait_sent(std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return !sent_.empty(); });
        return sent_;
    }
    std::vector<std::string> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> sent_;
};

TEST(SecondInstance, CliOpenWaitsForTheTargetPageToListen) {
    TempDir dir;
    quillory_test::write_file(dir / "a.md", "");
    LoadingWindow app;
    quillory_lib::on_second_instance(app, {"q", "a.md"}, dir.path().string(), {1000, 5ms});
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(app.sent().empty()) << "sent before the page listened";
    app.listening = true;
    EXPECT_EQ(app.wait_sent(), std::vector<std::string>{"cli-open:main:1"});

    // A page that never subscribes gets it all the same once the patience is spent.
    LoadingWindow never;
    quillory_lib::on_second_instance(never, {"q"}, dir.path().string(), {3, 5ms});
    EXPECT_EQ(never.wait_sent(), std::vector<std::string>{"cli-open:main:0"});
}

}  // namespace
