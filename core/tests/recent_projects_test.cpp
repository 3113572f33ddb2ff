// The recent-projects list on a real `recent-projects.json` in a temporary data root:
// its order, pins, manual ranks, the limit, damaged files, and the pruning of folders
// that have gone with its event to the windows.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include <fmt/format.h>

#include "commands/recent/recent.h"
#include "framework/app_handle.h"
#include "invoke_by_name.h"
#include "services/portable.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using quillory_lib::commands::recent::RecentProject;
using quillory_test::invoke_by_name;
using quillory_test::read_file;
using quillory_test::write_file;

// Records what would have gone to the windows.
class RecordingApp : public quillory_lib::AppHandle {
public:
    // Appends the event under the lock and wakes every waiter, so a pruning task on another thread
    // can be observed by wait_for_event.
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        std::lock_guard lock(mutex_);
        events_.emplace_back(std::string(event), payload);
        changed_.notify_all();
    }
    // Sends to a named window are not recorded; returning false reports that nothing was
    // delivered.
    bool emit_to(std::string_view, std::string_view, const nlohmann::ordered_json&) override { return false; }
    // A single window labelled "main" is reported.
    std::vector<std::string> window_labels() override { return {"main"}; }
    // Runs the task at once on the calling thread, so work meant for the main thread finishes
    // before the call returns.
    void run_on_main(std::function<void()> fn) override { fn(); }

    // Waits until at least one event is recorded and returns the first one without removing it, so
    // repeated calls give the same event; gives nullopt if none arrives within the timeout (5 s by
    // default).
    std::optional<std::pair<std::string, nlohmann::ordered_json>> wait_for_event(std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [&] { return !events_.empty(); })) return std::nullopt;
        return events_.front();
    }
    size_t count() {
        std::lock_guard lock(mutex_);
        return events_.size();
    }

private:
    // Guards events_; changed_ is signalled on each emit.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> events_;
};

// Builds an entry named "n"; leaving order empty makes it unranked, which is stored as
// "sort_order": null.
RecentProject entry(std::string path, std::string last_opened, bool pinned = false, std::optional<int64_t> order = {}) {
    return {.path = std::move(path), .name = "n", .last_opened = std::move(last_opened), .pinned = pinned, .sort_order = order};
}

// Produces the stored text of a list through wire::write and to_pretty, the form the tests write
// into the data file.
std::string stored_text(const std::vector<RecentProject>& list) {
    return quillory_lib::models::wire::to_pretty(quillory_lib::models::wire::write(list));
}

// Collects each entry's "path" in list order; nlohmann's get throws if an entry has no string
// path.
std::vector<std::string> paths_of(const Json& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e["path"].get<std::string>());
    return out;
}

// Each test gets its own temporary directory with a non-portable data root at dir/data, and the
// recorder as the app handle.
class RecentProjects : public ::testing::Test {
protected:
    quillory_test::TempDir dir;
    RecordingApp app;
    fs::path file() const { return dir / "data" / "recent-projects.json"; }
    void SetUp() override {
        // The data root is only named here, not created; the first test checks that reading alone
        // does not create it.
        quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = dir / "data"});
        quillory_lib::set_app_handle(&app);
    }
    void TearDown() override {
        // Let a pruning task started by the test finish before its data root goes.
        std::this_thread::sleep_for(50ms);
        // Clears the handle so later code does not emit into this fixture's recorder after it is
        // destroyed.
        quillory_lib::set_app_handle(nullptr);
    }
    // Writes the list in the given order, unsorted, so tests can start from any file content.
    void store(const std::vector<RecentProject>& list) { write_file(file(), stored_text(list)); }
    Json stored() const { return Json::parse(read_file(file())); }
    // Creates a real directory so that pruning sees the path as still there.
    fs::path folder(const std::string& name) const {
        fs::create_directories(dir / name);
        return dir / name;
    }
};

// Sorting puts pinned first, then ranked entries by ascending sort_order, then the rest by
// last_opened compared as text, later first, and the sort is stable. For example "999" sorts after
// "1000" as text, so b ("999") is the later one and comes first.
TEST(RecentProjectsOrder, PinsThenRanksThenLastOpenedAsText) {
    struct Row {
        const char* name;
        std::vector<RecentProject> in;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"last opened compares as text", {entry("a", "1000"), entry("b", "999")}, {"b", "a"}},
        {"later time first among equal lengths", {entry("a", "1700000000"), entry("b", "1700000100")}, {"b", "a"}},
        {"a rank beats recency", {entry("a", "9"), entry("b", "1", false, 5)}, {"b", "a"}},
        {"pinned beats a rank", {entry("a", "1", false, 0), entry("b", "1", true)}, {"b", "a"}},
        {"smaller rank first, negative too", {entry("a", "1", false, 3), entry("b", "1", false, -1)}, {"b", "a"}},
        {"equal ranks fall back to recency", {entry("a", "1", false, 2), entry("b", "2", false, 2)}, {"b", "a"}},
        {"ties keep their order", {entry("a", "5"), entry("b", "5"), entry("c", "5")}, {"a", "b", "c"}},
        {"ranks within the pinned group", {entry("u", "9"), entry("p1", "1", true, 1), entry("p0", "1", true, 0)},
         {"p0", "p1", "u"}},
    };
    // Sorts a copy of each row's input and compares only the resulting path order.
    for (const Row& row : rows) {
        auto list = row.in;
        quillory_lib::commands::recent::sort_recent_projects(list);
        std::vector<std::string> got;
        for (const auto& e : list) got.push_back(e.path);
        EXPECT_EQ(got, row.expected) << row.name;
    }
}

// Reading with no file yields [] and leaves the data root absent; the first addition creates it
// and writes pretty JSON with two-space indents and keys in a fixed order.
TEST_F(RecentProjects, FirstAdditionCreatesTheDataRootAndTheExactFile) {
    const auto [ok, list] = invoke_by_name("get_recent_projects");
    ASSERT_TRUE(ok);
    EXPECT_EQ(list.dump(), "[]");
    EXPECT_FALSE(fs::exists(dir / "data"));

    const auto before = std::chrono::system_clock::now();
    ASSERT_TRUE(invoke_by_name("add_recent_project", {{"path", "/books/saga"}, {"name", "Saga"}}).first);
    const std::string text = read_file(file());
    const auto stamp = stored()[0]["last_opened"].get<std::string>();
    EXPECT_EQ(text, fmt::format("[\n  {{\n    \"path\": \"/books/saga\",\n    \"name\": \"Saga\",\n    \"last_opened\": \"{}\",\n"
                                "    \"pinned\": false,\n    \"sort_order\": null\n  }}\n]",
                                stamp));
    // last_opened holds the current Unix time in seconds as decimal text; a 2 s tolerance covers
    // the time between taking before and writing.
    EXPECT_NEAR(std::stoll(stamp), std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count(), 2);
    // After a successful write no file with the .quillory-tmp suffix is left next to the data
    // file.
    EXPECT_FALSE(fs::exists(file().string() + ".quillory-tmp"));
}

// Both stored "/a" entries collapse into one at the front; it takes the new name but keeps
// sort_order 7 from the first match.
TEST_F(RecentProjects, AddingAListedPathMovesItToTheFrontAndKeepsItsPinAndRank) {
    store({entry("/b", "300"), entry("/a", "200", false, 7), entry("/c", "100"), entry("/a", "50")});
    ASSERT_TRUE(invoke_by_name("add_recent_project", {{"path", "/a"}, {"name", "Renamed"}}).first);
    const Json list = stored();
    ASSERT_EQ(list.size(), 3u);  // the second "/a" went too
    EXPECT_EQ(list[0]["path"], "/a");
    EXPECT_EQ(list[0]["name"], "Renamed");
    EXPECT_EQ(list[0]["sort_order"], 7);
    // The stored stamps are at most three characters long, so a longer value shows last_opened was
    // replaced by the current time.
    EXPECT_GT(list[0]["last_opened"].get<std::string>().size(), 3u);

    // A pinned entry stays pinned when reopened.
    ASSERT_TRUE(invoke_by_name("set_project_pinned", {{"path", "/c"}, {"pinned", true}}).first);
    ASSERT_TRUE(invoke_by_name("add_recent_project", {{"path", "/c"}, {"name", "C"}}).first);
    EXPECT_EQ(stored()[0]["path"], "/c");
    EXPECT_EQ(stored()[0]["pinned"], true);
}

// Twenty entries have last_opened 1020 down to 1001, so /p19 (1001) is the oldest; adding /new
// makes 21 and the cut to twenty drops /p19.
TEST_F(RecentProjects, TheListIsCutToTwentyAndNeverLosesPinnedEntries) {
    std::vector<RecentProject> list;
    for (int i = 0; i < 20; ++i) list.push_back(entry(fmt::format("/p{}", i), std::to_string(1000 + 20 - i)));
    store(list);  // /p19 has the smallest last_opened
    ASSERT_TRUE(invoke_by_name("add_recent_project", {{"path", "/new"}, {"name", "New"}}).first);
    auto paths = paths_of(stored());
    EXPECT_EQ(paths.size(), 20u);
    EXPECT_EQ(paths.front(), "/new");
    EXPECT_EQ(std::ranges::count(paths, "/p19"), 0);
    EXPECT_EQ(std::ranges::count(paths, "/p18"), 1);

    list.clear();
    // 21 pinned entries plus /loose plus /new make 23; pinned entries are never cut, so the
    // unpinned ones are dropped oldest first until only /new remains unpinned.
    for (int i = 0; i < 21; ++i) list.push_back(entry(fmt::format("/pin{}", i), "5", true));
    list.push_back(entry("/loose", "9"));
    store(list);
    ASSERT_TRUE(invoke_by_name("add_recent_project", {{"path", "/new"}, {"name", "New"}}).first);
    paths = paths_of(stored());
    EXPECT_EQ(paths.size(), 22u);  // every pinned entry, the new one, not the unpinned old one
    EXPECT_EQ(std::ranges::count(paths, "/loose"), 0);
    // /new is last because all pinned entries sort ahead of an unpinned one.
    EXPECT_EQ(paths.back(), "/new");
}

TEST_F(RecentProjects, PinReorderAndRemove) {
    store({entry("a", "3"), entry("b", "2"), entry("c", "1")});
    // Each path's rank is its index in orderedPaths: a gets 0, the unknown x is ignored, b gets 2
    // then 3, and c, not listed, keeps no rank.
    ASSERT_TRUE(invoke_by_name("reorder_recent_projects", {{"orderedPaths", {"a", "x", "b", "b"}}}).first);
    Json list = stored();
    EXPECT_EQ(paths_of(list), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list[0]["sort_order"], 0);
    EXPECT_EQ(list[1]["sort_order"], 3);  // a path listed twice ends with its later position
    EXPECT_EQ(list[2]["sort_order"], nullptr);

    const std::string before = read_file(file());
    // Pinning an unlisted path fails with this message and leaves the file byte for byte as it
    // was.
    const auto [ok, answer] = invoke_by_name("set_project_pinned", {{"path", "/nowhere"}, {"pinned", true}});
    EXPECT_FALSE(ok);
    EXPECT_EQ(answer, "Project not in recents: /nowhere");
    EXPECT_EQ(read_file(file()), before);

    // An unknown path is not an error; the list is written as it stands.
    ASSERT_TRUE(invoke_by_name("remove_recent_project", {{"path", "/nowhere"}}).first);
    ASSERT_TRUE(invoke_by_name("remove_recent_project", {{"path", "a"}}).first);
    EXPECT_EQ(paths_of(stored()), (std::vector<std::string>{"b", "c"}));

    // With no file at all, removing writes an empty list, "[]".
    fs::remove(file());
    ASSERT_TRUE(invoke_by_name("remove_recent_project", {{"path", "a"}}).first);
    EXPECT_EQ(read_file(file()), "[]");
}

// Each damaged file reads as an empty list; the next change moves its exact bytes to one
// recent-projects.json.corrupt-* file and writes a fresh list.
TEST_F(RecentProjects, DamagedFilesReadAsEmptyAndAreSetAsideBeforeAChange) {
    const std::string good = R"({"path":"/a","name":"A","last_opened":"1")";
    const std::pair<const char*, std::string> rows[] = {
        {"an object", R"({"path":"/a"})"},
        {"no last_opened", R"([{"path":"/a","name":"A"}])"},
        {"pinned null", "[" + good + R"(,"pinned":null}])"},
        {"byte-order mark", "\xEF\xBB\xBF[" + good + "}]"},
        {"key twice", "[" + good + R"(,"name":"B"}])"},
        {"sort_order not an integer", "[" + good + R"(,"sort_order":1.5}])"},
        {"not UTF-8", "[" + good + ",\"x\":\"\xFF\"}]"},
        {"trailing text", "[" + good + "}] x"},
    };
    for (const auto& [name, text] : rows) {
        fs::create_directories(dir / "data");
        // Empties the data folder before each row so exactly one set-aside file is expected per
        // row.
        for (const auto& p : fs::directory_iterator(dir / "data")) fs::remove(p.path());
        write_file(file(), text);
        const auto [ok, list] = invoke_by_name("get_recent_projects");
        EXPECT_TRUE(ok && list.empty()) << name << ": " << list;

        ASSERT_TRUE(invoke_by_name("add_recent_project", {{"path", "/n"}, {"name", "N"}}).first) << name;
        EXPECT_EQ(paths_of(stored()), std::vector<std::string>{"/n"}) << name;
        std::vector<fs::path> aside;
        for (const auto& p : fs::directory_iterator(dir / "data"))
            if (p.path().filename().string().starts_with("recent-projects.json.corrupt-")) aside.push_back(p.path());
        ASSERT_EQ(aside.size(), 1u) << name;
        EXPECT_EQ(read_file(aside[0]), text) << name;
    }
    // A valid entry without the optional keys reads as unpinned and unranked.
    write_file(file(), "[" + good + "}]");
    const auto [ok, list] = invoke_by_name("get_recent_projects");
    // Missing pinned and sort_order read as false and null, and the answer keeps the stored key
    // order.
    EXPECT_EQ(list.dump(), R"([{"path":"/a","name":"A","last_opened":"1","pinned":false,"sort_order":null}])");
}

// Making the data file's path a directory turns the read into an I/O failure; the addition fails
// with an "IO error: " answer and the directory is not set aside as damaged.
TEST_F(RecentProjects, AFileThatCannotBeReadIsNeitherReplacedNorMoved) {
    fs::create_directories(file());
    const auto [ok, answer] = invoke_by_name("add_recent_project", {{"path", "/n"}, {"name", "N"}});
    EXPECT_FALSE(ok);
    EXPECT_TRUE(answer.get<std::string>().starts_with("IO error: ")) << answer;
    EXPECT_TRUE(fs::is_directory(file()));
}

// A plain file still counts as present, so only gone1 and gone2 are pruned.
TEST_F(RecentProjects, ReadingPrunesGoneFoldersAndTellsEveryWindow) {
    const fs::path kept = folder("kept");
    write_file(dir / "plain.md", "x");  // a file still counts as there
    store({entry((dir / "gone1").string(), "5"), entry(kept.string(), "4"), entry((dir / "plain.md").string(), "3"),
           entry((dir / "gone2").string(), "2", true)});

    const auto [ok, list] = invoke_by_name("get_recent_projects");
    ASSERT_TRUE(ok);
    // Reading answers with the full sorted list, gone2 first as the only pinned entry; pruning
    // happens afterwards, so the test waits up to 5 s for its event.
    EXPECT_EQ(list.size(), 4u);  // the answer still holds the gone folders
    EXPECT_EQ(list[0]["path"], (dir / "gone2").string());

    const auto event = app.wait_for_event();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->first, "recent-projects-updated");
    const std::vector<std::string> remaining{kept.string(), (dir / "plain.md").string()};
    std::vector<std::string> sent;
    for (const auto& e : event->second) sent.push_back(e["path"].get<std::string>());
    EXPECT_EQ(sent, remaining);
    std::vector<std::string> keys;
    // Event entries carry the same five keys, in the same order, as the stored file.
    for (auto it = event->second[0].begin(); it != event->second[0].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "name", "last_opened", "pinned", "sort_order"}));
    EXPECT_EQ(paths_of(stored()), remaining);
}

// When every listed path exists, pruning leaves the file text untouched and emits no event.
TEST_F(RecentProjects, PruningWithNothingGoneWritesAndSendsNothing) {
    const fs::path a = folder("a");
    const std::string text = "[" + stored_text({entry(a.string(), "1")}).substr(1);  // not sorted-save form, kept as is
    write_file(file(), text);
    quillory_lib::commands::recent::prune_missing_recent_projects({entry(a.string(), "1")}, &app);
    EXPECT_EQ(read_file(file()), text);
    EXPECT_EQ(app.count(), 0u);
}

// The stale list is read before b is added; pruning removes only the gone path and keeps b, so the
// result is b, the newest, then a.
TEST_F(RecentProjects, PruningKeepsEntriesAddedSinceTheListWasRead) {
    const fs::path a = folder("a");
    const auto stale = std::vector<RecentProject>{entry(a.string(), "1000000002"), entry((dir / "gone").string(), "1000000001")};
    store(stale);
    ASSERT_TRUE(invoke_by_name("add_recent_project", {{"path", folder("b").string()}, {"name", "B"}}).first);

    quillory_lib::commands::recent::prune_missing_recent_projects(stale, &app);
    EXPECT_EQ(paths_of(stored()), (std::vector<std::string>{(dir / "b").string(), a.string()}));
    ASSERT_EQ(app.count(), 1u);
}

// Twelve threads add through the command function directly; the final count of 12 shows concurrent
// read-modify-write cycles do not overwrite each other's additions.
TEST_F(RecentProjects, ConcurrentChangesAllSurvive) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 12; ++i)
        threads.emplace_back([i] {
            EXPECT_TRUE(quillory_lib::commands::recent::add_recent_project(fmt::format("/p{}", i), "P").has_value());
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(stored().size(), 12u);
}

}  // namespace
