// The project watcher on real folders changed by other processes: which events reach
// the windows, batching, and the program's own saves and renames left out.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "commands/file/file.h"
#include "framework/app_handle.h"
#include "services/file_watcher/file_watcher.h"
#include "services/file_watcher/open_files.h"
#include "test_support.h"

namespace fw = quillory_lib::services::file_watcher;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quillory_test::TempDir;

namespace {

struct Event {
    std::string name;
    std::string path;
    bool operator<(const Event& o) const { return std::tie(name, path) < std::tie(o.name, o.path); }
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) { return os << e.name << " " << e.path; }

// Records what would have gone to the windows.
class RecordingApp : public quillory_lib::AppHandle {
public:
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        {
            std::lock_guard lock(mutex_);
            // The payload is exactly {path}.
            EXPECT_EQ(payload.size(), 1u) << payload.dump();
            events_.push_back({std::string(event), payload.at("path").get<std::string>()});
        }
        changed_.notify_all();
    }
    bool emit_to(std::string_view, std::string_view, const nlohmann::ordered_json&) override { return false; }
    std::vector<std::string> window_labels() override { return {}; }
    void run_on_main(std::function<void()> fn) override { fn(); }

    bool wait_for(const Event& e, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return std::find(events_.begin(), events_.end(), e) != events_.end(); });
    }
    std::vector<Event> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

void sh(const std::string& script) {
    auto r = quillory_test::run_process({"/bin/sh", "-c", script});
    ASSERT_EQ(r.status, 0) << script << "\n" << r.err;
}

// A watched project with a registered sync file: once an outside change of the sync file
// is reported, every notification that came before it has been reported too, since
// batches are handled in order and a batch's file events come last.
class WatchedProject {
public:
    WatchedProject() {
        fs::create_directories(dir.path() / "zz-sync");
        quillory_test::write_file(sync_file(), "0");
        EXPECT_TRUE(fw::register_open_file(state, sync_file()));
        EXPECT_TRUE(fw::start_file_watcher(&app, state, root()));
    }
    ~WatchedProject() { (void)fw::stop_file_watcher(state); }

    std::string root() const { return dir.path().string(); }
    std::string at(const std::string& rel) const { return (dir.path() / rel).string(); }
    std::string sync_file() const { return at("zz-sync/s.txt"); }

    // Waits until everything notified so far has been reported; events of the sync file dropped.
    std::vector<Event> settle() {
        quillory_test::write_file(sync_file(), std::to_string(++sync_count_));
        EXPECT_TRUE(app.wait_for({"file-changed", sync_file()})) << "the watcher reported nothing";
        std::vector<Event> out;
        for (auto& e : app.events()) {
            if (e.path != sync_file() && e.path != at("zz-sync")) out.push_back(e);
        }
        app.clear();
        return out;
    }

    TempDir dir;
    RecordingApp app;
    fw::FileWatcherState state;

private:
    int sync_count_ = 0;
};

std::set<Event> as_set(const std::vector<Event>& v) { return {v.begin(), v.end()}; }

}  // namespace

TEST(FileWatcher, ReportsTheFolderOfEachOutsideChange) {
    struct Case {
        std::string name;
        std::vector<std::string> before;  // files present before the watcher starts
        std::string script;               // run by /bin/sh inside the project
        std::vector<std::string> folders; // folders expected in "directory-changed", relative ("" is the root)
    };
    const std::vector<Case> cases = {
        {"new file at the top", {}, "echo hi > a.md", {""}},
        {"write to an existing file", {"sub/a.md"}, "echo more >> sub/a.md", {"sub"}},
        {"rename within a folder", {"sub/a.md"}, "mv sub/a.md sub/b.md", {"sub"}},
        {"move between folders", {"one/a.md", "two/keep"}, "mv one/a.md two/a.md", {"one", "two"}},
        {"delete", {"sub/a.md"}, "rm sub/a.md", {"sub"}},
        {"touch without change", {"sub/a.md"}, "touch sub/a.md", {"sub"}},
        {"five levels down", {"a/b/c/d/e/f.md"}, "echo x > a/b/c/d/e/f.md", {"a/b/c/d/e"}},
        {"new folder, then a file in it", {}, "mkdir new && sleep 0.3 && echo x > new/f.md", {"", "new"}},
        {"new folder tree made at once", {}, "mkdir -p n1/n2 && echo x > n1/n2/f.md", {"", "n1", "n1/n2"}},
        {"folder renamed, then changed inside", {"old/in/f.md"}, "mv old renamed && sleep 0.3 && echo y >> renamed/in/f.md",
         {"", "renamed/in"}},
        {"the root itself", {}, "chmod 0700 .", {""}},
        {"temporary save file only", {"sub/a.md"}, "echo x > sub/a.md.quillory-tmp", {}},
        {"temporary suffix in other case", {"sub/a.md"}, "echo x > sub/a.md.QUILLORY-TMP", {"sub"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WatchedProject p;
        for (const auto& f : c.before) quillory_test::write_file(p.at(f), "x");
        // Files made before the start may still echo; let them pass first.
        if (!c.before.empty()) (void)p.settle();
        sh("cd '" + p.root() + "' && " + c.script);
        std::set<Event> want;
        for (const auto& f : c.folders) want.insert({"directory-changed", f.empty() ? p.root() : p.at(f)});
        EXPECT_EQ(as_set(p.settle()), want);
    }
}

TEST(FileWatcher, FolderMovedInFromOutsideIsWatched) {
    TempDir outside;
    quillory_test::write_file(outside / "moved/deep/x.md", "x");
    WatchedProject p;
    sh("mv '" + (outside / "moved").string() + "' '" + p.root() + "/moved'");
    auto first = as_set(p.settle());
    EXPECT_TRUE(first.contains({"directory-changed", p.root()}));
    EXPECT_TRUE(first.contains({"directory-changed", p.at("moved/deep")})) << "its contents are news too";
    sh("echo changed >> '" + p.at("moved/deep/x.md") + "'");
    EXPECT_EQ(as_set(p.settle()), (std::set<Event>{{"directory-changed", p.at("moved/deep")}}));
}

TEST(FileWatcher, OpenFileChangedOutsideIsReportedOncePerContent) {
    WatchedProject p;
    const auto file = p.at("ch1.md");
    quillory_test::write_file(file, "one");
    (void)p.settle();
    ASSERT_TRUE(fw::register_open_file(p.state, file));

    sh("printf two > '" + file + "'");
    EXPECT_EQ(as_set(p.settle()), (std::set<Event>{{"directory-changed", p.root()}, {"file-changed", file}}));

    // Same bytes again, and a touch: the folder is news, the file is not.
    sh("printf two > '" + file + "' && touch '" + file + "'");
    EXPECT_EQ(as_set(p.settle()), (std::set<Event>{{"directory-changed", p.root()}}));

    // A deleted open file only changes its folder, and stays registered.
    sh("rm '" + file + "'");
    EXPECT_EQ(as_set(p.settle()), (std::set<Event>{{"directory-changed", p.root()}}));
    EXPECT_NE(p.state.open_files.find(file), nullptr);

    // An unregistered file never gets "file-changed".
    quillory_test::write_file(p.at("other.md"), "a");
    EXPECT_EQ(as_set(p.settle()), (std::set<Event>{{"directory-changed", p.root()}}));
}

TEST(FileWatcher, OwnSaveIsNotAnOutsideChangeButALaterOneIs) {
    WatchedProject p;
    const auto file = p.at("book/ch1.md");
    quillory_test::write_file(file, "draft");
    (void)p.settle();
    ASSERT_TRUE(fw::register_open_file(p.state, file));

    // The program's save: announce, then the editor's write (temporary file renamed over the target).
    ASSERT_TRUE(fw::register_write_ignore(p.state, file));
    quillory_lib::commands::file::EncodingState encodings;
    ASSERT_TRUE(quillory_lib::commands::file::write_file(encodings, file, "saved by us"));
    EXPECT_EQ(quillory_test::read_file(file), "saved by us");
    EXPECT_EQ(as_set(p.settle()), (std::set<Event>{{"directory-changed", p.at("book")}}));

    // Another program within the window is taken for the same save.
    sh("printf 'theirs' > '" + file + "'");
    EXPECT_EQ(as_set(p.settle()), (std::set<Event>{{"directory-changed", p.at("book")}}));
    EXPECT_NE(p.state.write_ignores.find(file), nullptr);

    // Once the announcement is 2 s old, the next change is reported and it is forgotten.
    p.state.write_ignores.insert_or_assign(file, std::chrono::steady_clock::now() - 2s);
    sh("printf 'theirs, later' > '" + file + "'");
    EXPECT_EQ(as_set(p.settle()), (std::set<Event>{{"directory-changed", p.at("book")}, {"file-changed", file}}));
    EXPECT_EQ(p.state.write_ignores.find(file), nullptr);
}

TEST(FileWatcher, OwnRenamesPassUnreported) {
    WatchedProject p;
    quillory_test::write_file(p.at("r/old.md"), "x");
    (void)p.settle();
    fw::mark_renamed(p.at("r/old.md"), p.at("r/new.md"));
    fs::rename(p.at("r/old.md"), p.at("r/new.md"));
    EXPECT_EQ(p.settle(), std::vector<Event>{});
    // Each mark was used up by the rename's own notification.
    EXPECT_FALSE(fw::take_renamed(p.at("r/old.md")));
    EXPECT_FALSE(fw::take_renamed(p.at("r/new.md")));
}

TEST(FileWatcher, BatchesByAFixedWindowFromTheFirstNotification) {
    WatchedProject p;
    fs::create_directories(p.at("b"));
    (void)p.settle();
    for (int i = 0; i < 10; ++i) quillory_test::write_file(p.at("b/f" + std::to_string(i) + ".md"), "x");
    std::this_thread::sleep_for(450ms);
    quillory_test::write_file(p.at("b/late.md"), "x");
    const auto events = p.settle();
    EXPECT_EQ(std::count(events.begin(), events.end(), Event{"directory-changed", p.at("b")}), 2)
        << "ten quick changes make one batch; one after the window makes another";
}

TEST(FileWatcher, StartAndStopCommands) {
    WatchedProject p;
    // Not a folder: refused with the path as sent, and the running watcher goes on.
    quillory_test::write_file(p.at("file.md"), "x");
    (void)p.settle();
    for (const std::string& bad : {p.at("file.md"), p.at("missing"), std::string("")}) {
        auto r = fw::start_file_watcher(&p.app, p.state, bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().to_string(), "Not a directory: " + bad);
    }
    quillory_test::write_file(p.at("still.md"), "x");
    EXPECT_EQ(as_set(p.settle()), (std::set<Event>{{"directory-changed", p.root()}}));

    // Starting again on the same folder leaves exactly one reporter.
    ASSERT_TRUE(fw::start_file_watcher(&p.app, p.state, p.root()));
    quillory_test::write_file(p.at("twice.md"), "x");
    EXPECT_EQ(p.settle(), (std::vector<Event>{{"directory-changed", p.root()}}));

    // A stop during a batch still delivers that batch; after it nothing more comes.
    quillory_test::write_file(p.at("last.md"), "x");
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fw::stop_file_watcher(p.state));
    EXPECT_TRUE(p.app.wait_for({"directory-changed", p.root()}, 2s));
    p.app.clear();
    quillory_test::write_file(p.at("after.md"), "x");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(p.app.events(), std::vector<Event>{});

    // Stopping with nothing running succeeds.
    EXPECT_TRUE(fw::stop_file_watcher(p.state));
}

TEST(FileWatcher, RelativeFolderIsReportedAgainstTheCurrentFolder) {
    TempDir dir;
    fs::create_directories(dir / "proj");
    const auto cwd = fs::current_path();
    fs::current_path(dir.path());
    RecordingApp app;
    fw::FileWatcherState state;
    ASSERT_TRUE(fw::start_file_watcher(&app, state, "proj"));
    fs::current_path(cwd);
    quillory_test::write_file(dir / "proj/sub/x.md", "x");
    EXPECT_TRUE(app.wait_for({"directory-changed", (dir / "proj").string()}));
    EXPECT_TRUE(fw::stop_file_watcher(state));
}

TEST(FileWatcher, ForwardingDecidesTheFolderToReport) {
    auto inbox = std::make_shared<fw::EventInbox>();
    {
        fw::MessageSender sender(inbox);
        const std::string root = "/p/proj/";
        fw::forward_watch_event(root, sender, fw::WatchEvent{fw::WatchKind::Modify, {"/p/proj/", "/p/proj/a/b.md", "/p/proj/a/b.md.quillory-tmp"}});
        fw::forward_watch_event(root, sender, fw::WatchEvent{fw::WatchKind::Access, {"/p/proj/a/c.md"}});
        fw::forward_watch_event(root, sender, fw::WatchEvent{fw::WatchKind::Other, {"/p/proj/a/c.md"}});
        fw::forward_watch_event(root, sender, std::unexpected(std::string("boom")));
        fw::forward_watch_event(root, sender, fw::WatchEvent{fw::WatchKind::Any, {"/p/proj"}});
    }
    ASSERT_TRUE(inbox->closed) << "dropping the sender closes the channel";
    std::vector<std::pair<std::string, std::optional<std::string>>> got;
    for (auto& m : inbox->messages) got.emplace_back(m.path, m.folder);
    const std::vector<std::pair<std::string, std::optional<std::string>>> want = {
        {"/p/proj/", "/p/proj/"},
        {"/p/proj/a/b.md", "/p/proj/a"},
        {"/p/proj/a/b.md.quillory-tmp", std::nullopt},
        {"/p/proj", "/p/proj"},
    };
    EXPECT_EQ(got, want);
}

TEST(FileWatcher, PoisonedStateRefusesEveryCommand) {
    TempDir dir;
    quillory_test::write_file(dir / "a.md", "x");
    fw::FileWatcherState state;
    try {
        fw::StateLock lock(state);
        throw std::runtime_error("a task failed while holding the lock");
    } catch (const std::runtime_error&) {
    }
    const std::string path = (dir / "a.md").string();
    const std::vector<std::pair<std::string, quillory_lib::AppResult<void>>> results = {
        {"start", fw::start_file_watcher(nullptr, state, dir.path().string())},
        {"stop", fw::stop_file_watcher(state)},
        {"register", fw::register_open_file(state, path)},
        {"unregister", fw::unregister_open_file(state, path)},
        {"ignore", fw::register_write_ignore(state, path)},
    };
    for (const auto& [name, r] : results) {
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().to_string(), "poisoned lock: another task failed inside") << name;
    }
    EXPECT_EQ(state.watcher, nullptr);
}

// A failure while the event task holds the state (here: sending "file-changed") ends
// that task without taking the program down, and the state then refuses its commands.
TEST(FileWatcher, FailureDuringTheFilePassPoisonsTheState) {
    class FailingApp : public RecordingApp {
    public:
        void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
            if (event == "file-changed") throw std::runtime_error("window gone");
            RecordingApp::emit(event, payload);
        }
    };
    TempDir dir;
    const auto file = (dir / "a.md").string();
    quillory_test::write_file(file, "one");
    FailingApp app;
    fw::FileWatcherState state;
    ASSERT_TRUE(fw::register_open_file(state, file));
    ASSERT_TRUE(fw::start_file_watcher(&app, state, dir.path().string()));
    quillory_test::write_file(file, "two");
    ASSERT_TRUE(app.wait_for({"directory-changed", dir.path().string()}));
    // The folder was reported just before the file pass; probe (touching nothing the
    // pass reads) until its failure has landed.
    const auto probe = (dir / "never-written.md").string();
    quillory_lib::AppResult<void> r;
    for (int i = 0; i < 100 && (r = fw::register_write_ignore(state, probe)); ++i) std::this_thread::sleep_for(20ms);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "poisoned lock: another task failed inside");
}

TEST(FileWatcher, WatcherThatCannotBeCreatedLeavesTheRunningOneAlone) {
    WatchedProject p;
    // No descriptor left for the kernel's notification queue.
    const int next_fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(next_fd, 0);
    ::close(next_fd);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(next_fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto r = fw::start_file_watcher(&p.app, p.state, p.root());
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "Failed to create file watcher: Too many open files (os error 24)");

    quillory_test::write_file(p.at("still-watched.md"), "x");
    EXPECT_EQ(as_set(p.settle()), (std::set<Event>{{"directory-changed", p.root()}}));
}
