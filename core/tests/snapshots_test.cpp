// Snapshots on real folders with a data root of the test's own: which files a snapshot
// takes and the exact text of its description, ids and their check, the store's order,
// restoring (also when the disk fills up part-way), deleting, creates within one
// second, a data root inside the project, and the four commands called by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "invoke_by_name.h"
#include "services/portable.h"
#include "services/snapshots.h"
#include "services/writing_stats/writing_stats.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace snaps = quillory_lib::services::snapshots;
using quillory_test::invoke_by_name;
using quillory_test::read_file;
using quillory_test::TempDir;
using quillory_test::write_file;
using Clock = snaps::Clock;
using Json = nlohmann::ordered_json;

// Builds a clock that returns the same instant on every read. The milliseconds let a test place
// the clock inside a second: at(1700000000, 999) still yields the id snap-1700000000, because the
// id is built from whole seconds.
snaps::TimeSource at(int64_t seconds, int64_t millis = 0) {
    return [=] { return Clock::time_point(std::chrono::seconds(seconds) + std::chrono::milliseconds(millis)); };
}

// The files below `root` by relative path, with their contents.
std::map<std::string, std::string> tree(const fs::path& root) {
    // A root that does not exist gives an empty map, so an absent folder compares equal to an
    // empty one. Keys are paths relative to root, so two trees at different places can be compared
    // directly.
    std::map<std::string, std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = read_file(e.path());
    return out;
}

// Each test gets a fresh temporary folder. The project folder dir/book is not created here; only
// tests that write into it make it exist.
class Snapshots : public ::testing::Test {
protected:
    TempDir dir;
    fs::path data_root() const { return dir / "data"; }
    std::string project() const { return (dir / "book").string(); }
    // The store path comes from snapshot_dir on the exact project text, so it is the same folder
    // create, list, restore and remove use for that spelling.
    fs::path store() const { return fs::path(snaps::snapshot_dir(project())); }
    void SetUp() override {
        // Runs before every test. With portable mode off and the data root inside the temporary
        // folder, every store, metadata file and snapshot lands under dir/data and disappears with
        // it.
        quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = data_root()});
    }
};

TEST(SnapshotIds, OnlySnapFollowedByAsciiDigitsPasses) {
    struct Case {
        std::string id;
        bool valid;
    };
    // "snap-" with no digits at all passes, so zero digits is allowed. The Arabic-Indic digit
    // fails, so only ASCII 0-9 count. Any trailing slash or newline also fails.
    const Case cases[] = {
        {"snap-", true},       {"snap-0", true},         {"snap-42", true},   {"snap-1700000000", true},
        {"snap-4a", false},    {"snap-../x", false},     {"Snap-1", false},   {"snap 1", false},
        {"", false},           {"snap-\u0661", false},   {"snap-1/", false},  {"snap-1\n", false},
        {"xsnap-1", false},
    };
    for (const Case& c : cases) {
        const auto checked = snaps::validate_snapshot_id(c.id);
        EXPECT_EQ(checked.has_value(), c.valid) << c.id;
        if (!c.valid) {
            // The rejected id is echoed verbatim after the fixed prefix, including an empty id,
            // which leaves the message ending in ": ".
            EXPECT_EQ(checked.error().to_string(), "Invalid input: Invalid snapshot ID: " + c.id);
        }
    }
}

// Only lowercase md, markdown, txt, json, jsonl and csv are taken; "MD" and toml are left out, as
// are files without an extension. Also left out are names starting with a dot, anything inside a
// dot folder and the empty .gitkeep.md. A linked file is taken, but the linked folder's contents
// are not.
TEST_F(Snapshots, TakesTheTextFilesOutsideDotFoldersAndDescribesThemByteExact) {
    const fs::path p = project();
    for (const char* ext : {"md", "MD", "markdown", "txt", "json", "jsonl", "csv", "toml"})
        write_file(p / fmt::format("top.{}", ext), fmt::format("content of {}\n", ext));
    write_file(p / "noext", "x");
    write_file(p / ".hidden.md", "hidden");
    write_file(p / ".quillory" / "drafts" / "top.md.draft.md", "draft");
    write_file(p / ".git" / "notes.md", "git");
    write_file(p / "part 1" / "deep" / "ch1.md", "第一章\n");
    write_file(p / "part 1" / ".gitkeep.md", "");
    write_file(dir / "outside" / "linked.md", "through a link");
    fs::create_symlink(dir / "outside" / "linked.md", p / "link.md");
    fs::create_symlink(dir / "outside", p / "linked-folder");

    // The clock sits 999 ms into second 1700000000; the id and timestamp keep only the whole
    // second.
    const auto meta = snaps::create(project(), "First draft", at(1700000000, 999));
    ASSERT_TRUE(meta) << meta.error().to_string();

    // The expected set has 8 files. Their byte total is 121, where "第一章\n" counts 10 bytes (three
    // 3-byte characters plus the newline), not 4 characters.
    const std::map<std::string, std::string> expected = {
        {"top.md", "content of md\n"},       {"top.markdown", "content of markdown\n"},
        {"top.txt", "content of txt\n"},     {"top.json", "content of json\n"},
        {"top.jsonl", "content of jsonl\n"}, {"top.csv", "content of csv\n"},
        {"part 1/deep/ch1.md", "第一章\n"}, {"link.md", "through a link"},
    };
    const fs::path folder = store() / "snap-1700000000";
    EXPECT_EQ(tree(folder / "files"), expected);
    EXPECT_FALSE(fs::is_symlink(folder / "files" / "link.md"));  // the content, not the link
    // The byte total is summed from the expected contents, so it stays right if the list above
    // changes.
    uint64_t bytes = 0;
    for (const auto& [path, content] : expected) bytes += content.size();

    // Field order is id, name, timestamp, file_count, total_bytes.
    EXPECT_EQ(*meta, (snaps::SnapshotMeta{"snap-1700000000", "First draft", 1700000000, expected.size(), bytes}));
    // The metadata text uses a two-space indent, keeps this field order and has no trailing
    // newline; any change in formatting fails this comparison.
    EXPECT_EQ(read_file(folder / "metadata.json"),
              fmt::format("{{\n  \"id\": \"snap-1700000000\",\n  \"name\": \"First draft\",\n  \"timestamp\": 1700000000,\n"
                          "  \"file_count\": {},\n  \"total_bytes\": {}\n}}",
                          expected.size(), bytes));
    // The store is keyed by all 64 digits of the project key.
    EXPECT_EQ(store(), data_root() / "snapshots" / quillory_lib::services::writing_stats::project_key(project()));
    // A 64-character folder name shows the full key is used, not a shortened prefix.
    EXPECT_EQ(store().filename().string().size(), 64u);
}

// create does not require the project folder to exist. It records zero files and zero bytes, still
// makes an empty files folder, and accepts an empty name.
TEST_F(Snapshots, MissingProjectAndEmptyNameGiveAnEmptyListedSnapshot) {
    const auto meta = snaps::create(project(), "", at(100));
    ASSERT_TRUE(meta);
    EXPECT_EQ(*meta, (snaps::SnapshotMeta{"snap-100", "", 100, 0, 0}));
    EXPECT_TRUE(fs::is_directory(store() / "snap-100" / "files"));
    EXPECT_EQ(*snaps::list(project()), std::vector{*meta});
}

// Second -5 lies before the epoch. The failure comes before anything is written, so not even the
// store folder is created under the data root.
TEST_F(Snapshots, ClockBeforeTheEpochWritesNothing) {
    const auto meta = snaps::create(project(), "x", at(-5));
    ASSERT_FALSE(meta);
    EXPECT_EQ(meta.error().to_string(), "second time provided was later than self");
    EXPECT_TRUE(tree(data_root()).empty());
}

// The first snapshot is taken at 500.1 s. The second starts at 500.9 s, finds second 500 taken,
// and must wait for 501 rather than overwrite or merge into snap-500.
TEST_F(Snapshots, SecondCreateInTheSameSecondTakesTheNextSecondAndLeavesTheFirstAlone) {
    write_file(fs::path(project()) / "ch1.md", "one");
    const auto first = snaps::create(project(), "first", at(500, 100));
    ASSERT_TRUE(first);
    const std::string first_meta = read_file(store() / "snap-500" / "metadata.json");

    fs::remove(fs::path(project()) / "ch1.md");
    write_file(fs::path(project()) / "ch2.md", "two");
    // The clock still reads second 500 on the first look, 501 after the wait.
    std::atomic<int> looks = 0;
    // Counts clock reads. The test expects exactly two: one that finds the second taken, and one
    // after the wait.
    const auto second = snaps::create(project(), "second", [&] {
        // 500'900 ms is 500.9 s, the same whole second as the first snapshot.
        return ++looks == 1 ? Clock::time_point(std::chrono::milliseconds(500'900)) : Clock::time_point(std::chrono::seconds(501));
    });
    ASSERT_TRUE(second) << second.error().to_string();
    EXPECT_EQ(second->id, "snap-501");
    EXPECT_EQ(looks.load(), 2);

    // Each snapshot reflects the project at its own moment: ch1 only in the first, ch2 only in the
    // second.
    EXPECT_EQ(tree(store() / "snap-500" / "files"), (std::map<std::string, std::string>{{"ch1.md", "one"}}));
    EXPECT_EQ(read_file(store() / "snap-500" / "metadata.json"), first_meta);
    EXPECT_EQ(tree(store() / "snap-501" / "files"), (std::map<std::string, std::string>{{"ch2.md", "two"}}));
    const auto listed = snaps::list(project());
    ASSERT_TRUE(listed);
    // Newest first: "second" at 501 is listed before "first" at 500.
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].name, "second");
    EXPECT_EQ((*listed)[1].name, "first");
}

// Three threads call create with the real clock and no fixed time source. All three must succeed
// with distinct ids, so simultaneous calls must end up in separate seconds.
TEST_F(Snapshots, CreatesAtTheSameMomentNeverMerge) {
    write_file(fs::path(project()) / "ch1.md", "one");
    std::vector<std::string> ids(3);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ids.size(); ++i)
        threads.emplace_back([&, i] {
            auto meta = snaps::create(project(), fmt::format("run {}", i));
            // Storing the error text instead of an id makes the starts_with check below name the
            // failing call.
            ids[i] = meta ? meta->id : meta.error().to_string();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set(ids.begin(), ids.end()).size(), ids.size());
    for (const auto& id : ids) EXPECT_TRUE(id.starts_with("snap-")) << id;
    EXPECT_EQ(snaps::list(project())->size(), ids.size());
}

// Portable mode is on here and the data root is book/data, a folder without a dot, which the
// project walk would otherwise take.
TEST_F(Snapshots, DataRootInsideTheProjectIsNotCopied) {
    // A portable data folder kept below the project, under a name without a dot.
    const fs::path project_dir = dir / "book";
    quillory_lib::services::portable::init_for_test({.enabled = true, .data_root = project_dir / "data"});
    write_file(project_dir / "ch1.md", "one");
    write_file(project_dir / "data" / "settings.json", "{}");
    // This first create puts its store under book/data/snapshots. The second snapshot must
    // therefore skip it, along with settings.json, leaving ch1.md as the only file.
    ASSERT_TRUE(snaps::create(project(), "a", at(10)));
    const auto second = snaps::create(project(), "b", at(20));
    ASSERT_TRUE(second);
    EXPECT_EQ(tree(store() / "snap-20" / "files"), (std::map<std::string, std::string>{{"ch1.md", "one"}}));
    EXPECT_EQ(second->file_count, 1u);
}

TEST_F(Snapshots, ListIsNewestFirstStableAndSkipsWhatDoesNotRead) {
    // Writes only a metadata.json into a store folder, without any files folder, so list is tested
    // on descriptions alone.
    const auto put = [&](const std::string& folder, const std::string& text) { write_file(store() / folder / "metadata.json", text); };
    const auto meta = [](const std::string& id, const std::string& name, uint64_t ts) {
        return fmt::format(R"({{"id":"{}","name":"{}","timestamp":{},"file_count":1,"total_bytes":2}})", id, name, ts);
    };
    put("snap-100", meta("snap-100", "old", 100));
    put("snap-300", meta("snap-300", "a", 300));
    // The folder name does not match the id inside. The text has leading spaces, a trailing
    // newline and an extra key inserted just after the opening brace. It still reads, with
    // timestamp 300 equal to snap-300's.
    put("renamed", "  " + meta("snap-301", "b", 300).insert(1, R"("extra":true,)") + "\n");
    // With file_count missing, this description does not read and is skipped.
    put("snap-7", R"({"id":"snap-7","name":"no count","timestamp":7,"total_bytes":2})");
    // Text after the JSON object makes the description unreadable, so it is skipped.
    put("snap-8", meta("snap-8", "trailing", 8) + " x");
    // A snapshot folder without metadata.json is skipped rather than failing the list.
    fs::create_directories(store() / "snap-9" / "files");  // unfinished
    write_file(store() / "stray.txt", "not a snapshot");

    // Equal times keep the order of the store's own listing.
    std::vector<std::string> listing;
    // Ties keep the directory's read order, which depends on the filesystem. The test reads that
    // order itself to know which of the two equal-time names comes first.
    DIR* d = ::opendir(store().c_str());
    while (const dirent* e = ::readdir(d)) listing.emplace_back(e->d_name);
    ::closedir(d);
    // Gives a name's index in the read order, or the listing size if the name is absent.
    const auto pos = [&](const std::string& name) { return std::find(listing.begin(), listing.end(), name) - listing.begin(); };
    const std::vector<std::string> equal_pair =
        pos("snap-300") < pos("renamed") ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{"b", "a"};

    const auto listed = snaps::list(project());
    ASSERT_TRUE(listed) << listed.error().to_string();
    std::vector<std::string> names;
    for (const auto& m : *listed) names.push_back(m.name);
    // Only three entries survive: the two at time 300 in read order, then "old" at 100. snap-7,
    // snap-8, snap-9 and the stray file are all absent.
    EXPECT_EQ(names, (std::vector<std::string>{equal_pair[0], equal_pair[1], "old"}));

    // The listed id is the one written inside, and restore and delete work on the folder it names.
    const auto renamed = std::find_if(listed->begin(), listed->end(), [](const auto& m) { return m.name == "b"; });
    // The id comes from the description's text, not from the folder name "renamed".
    EXPECT_EQ(renamed->id, "snap-301");

    // A description that is not UTF-8 fails the whole list.
    put("snap-400", "{\"id\":\"snap-400\",\"name\":\"\xff\"}");
    const auto broken = snaps::list(project());
    ASSERT_FALSE(broken);
    // Unlike the unreadable descriptions skipped above, invalid UTF-8 is reported as an IO error
    // and the list returns nothing.
    EXPECT_EQ(broken.error().to_string(), "IO error: stream did not contain valid UTF-8");
}

TEST_F(Snapshots, MissingStoreListsNothingAndProjectSpellingsHaveTheirOwnStores) {
    // A store folder that was never made lists as empty rather than failing.
    EXPECT_EQ(snaps::list(project())->size(), 0u);
    write_file(fs::path(project()) / "ch1.md", "one");
    ASSERT_TRUE(snaps::create(project(), "plain", at(1)));
    EXPECT_EQ(snaps::list(project())->size(), 1u);
    // The store key is taken from the path text as given, so a trailing slash names a separate,
    // empty store.
    EXPECT_EQ(snaps::list(project() + "/")->size(), 0u);
    EXPECT_NE(snaps::snapshot_dir(project()), snaps::snapshot_dir(project() + "/"));
}

// Restore writes back every file in the snapshot and makes folders as needed. Files added since,
// like new.md, stay, and notes.toml, never taken, keeps its later text.
TEST_F(Snapshots, RestoreOverwritesAndAddsButNeverRemoves) {
    const fs::path p = project();
    write_file(p / "kept.md", "snapshot text");
    write_file(p / "deleted.md", "comes back");
    write_file(p / "part" / "deep" / "ch.md", "deep");
    write_file(p / "notes.toml", "not taken");
    ASSERT_TRUE(snaps::create(project(), "s", at(42)));

    write_file(p / "kept.md", "edited since");
    fs::remove(p / "deleted.md");
    fs::remove_all(p / "part");
    write_file(p / "new.md", "written later");
    write_file(p / "notes.toml", "changed");

    ASSERT_TRUE(snaps::restore(project(), "snap-42"));
    EXPECT_EQ(tree(p), (std::map<std::string, std::string>{{"kept.md", "snapshot text"},
                                                          {"deleted.md", "comes back"},
                                                          {"part/deep/ch.md", "deep"},
                                                          {"new.md", "written later"},
                                                          {"notes.toml", "changed"}}));

    // A project folder that is gone is made again; the description is not needed.
    fs::remove_all(p);
    // With metadata.json gone, restore still works from the files folder and recreates the whole
    // project path.
    fs::remove(store() / "snap-42" / "metadata.json");
    ASSERT_TRUE(snaps::restore(project(), "snap-42"));
    EXPECT_EQ(read_file(p / "part" / "deep" / "ch.md"), "deep");
}

// The project's ch.md is a link. Restore writes the snapshot text into the file it points to, and
// both the link and the target's current mode survive.
TEST_F(Snapshots, RestoreThroughALinkKeepsTheLinkAndTheFilesMode) {
    const fs::path p = project();
    write_file(dir / "real" / "ch.md", "before");
    fs::create_directories(p);
    fs::create_symlink(dir / "real" / "ch.md", p / "ch.md");
    ASSERT_TRUE(snaps::create(project(), "s", at(42)));
    write_file(dir / "real" / "ch.md", "after");
    // The mode is changed after the snapshot, so keeping 0600 shows restore keeps the mode the
    // file has now.
    fs::permissions(dir / "real" / "ch.md", fs::perms(0600));

    ASSERT_TRUE(snaps::restore(project(), "snap-42"));
    EXPECT_TRUE(fs::is_symlink(p / "ch.md"));
    EXPECT_EQ(read_file(dir / "real" / "ch.md"), "before");
    EXPECT_EQ(fs::status(dir / "real" / "ch.md").permissions(), fs::perms(0600));
}

TEST_F(Snapshots, RestoreOnAFullDiskLeavesThePreviousText) {
    const fs::path p = project();
    // 256 KiB is four times the child's 64 KiB file size limit, so the restore write must fail
    // part-way.
    const std::string snapshot_text(256 * 1024, 'n');
    write_file(p / "ch1.md", snapshot_text);
    ASSERT_TRUE(snaps::create(project(), "big", at(42)));
    write_file(p / "ch1.md", "the text written since\n");

    // The child may write files of at most 64 KiB, as on a disk that fills up part-way.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // Forking confines the file size limit to the child; the parent keeps writing without it
    // afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_fds[0]);
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write fails with EFBIG instead, and restore gets an error it can
        // return.
        const rlimit limit{64 * 1024, 64 * 1024};
        ::signal(SIGXFSZ, SIG_IGN);
        // Exit code 2 tells the parent the limit could not be set, and the exit-status check below
        // then fails.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        const auto restored = snaps::restore(project(), "snap-42");
        // The outcome goes to the parent as text through the pipe: "ok" or the error's text.
        const std::string text = restored ? "ok" : restored.error().to_string();
        // _exit skips atexit handlers and stdio flushing, so the child does not run the parent's
        // test teardown.
        [[maybe_unused]] auto n = ::write(pipe_fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    // The parent closed its write end first, so this loop ends at EOF when the child exits.
    std::string answer;
    char buf[256];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Status 0 means the child set the limit and ran restore. The restore result itself comes from
    // the pipe.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // Error 27 is EFBIG, the errno the file size limit produces.
    EXPECT_EQ(answer, "IO error: File too large (os error 27)");
    EXPECT_EQ(read_file(p / "ch1.md"), "the text written since\n");
    // One file means the failed restore left no partial or temporary file beside ch1.md.
    EXPECT_EQ(tree(p).size(), 1u);  // no temporary file left behind

    // With room again the same restore goes through.
    ASSERT_TRUE(snaps::restore(project(), "snap-42"));
    EXPECT_EQ(read_file(p / "ch1.md"), snapshot_text);
}

TEST_F(Snapshots, RestoreAndDeleteOfMissingOrInvalidSnapshots) {
    // A snapshot folder without its files folder counts as not found.
    fs::create_directories(store() / "snap-5");  // no files folder
    const auto missing = snaps::restore(project(), "snap-5");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), "Snapshot not found: snap-5");

    // An id that could name a path outside the store touches nothing.
    write_file(dir / "data" / "snapshots" / "victim" / "keep.md", "keep");
    // Each id fails the snapshot id check before any path is built; "snap-1/.." fails on its
    // slash.
    for (const char* id : {"../victim", "snap-../../victim", "snap-1/.."}) {
        EXPECT_EQ(snaps::remove(project(), id).error().to_string(), fmt::format("Invalid input: Invalid snapshot ID: {}", id));
        EXPECT_FALSE(snaps::restore(project(), id));
    }
    EXPECT_EQ(read_file(dir / "data" / "snapshots" / "victim" / "keep.md"), "keep");

    // Deleting a snapshot that does not exist succeeds.
    EXPECT_TRUE(snaps::remove(project(), "snap-77"));  // gone already
    write_file(fs::path(project()) / "ch1.md", "one");
    ASSERT_TRUE(snaps::create(project(), "s", at(77)));
    ASSERT_TRUE(snaps::remove(project(), "snap-77"));
    EXPECT_FALSE(fs::exists(store() / "snap-77"));
    // remove deletes only the snapshot folder; the project's files stay.
    EXPECT_EQ(read_file(fs::path(project()) / "ch1.md"), "one");
}

TEST_F(Snapshots, CommandsByNameWithCamelCaseArguments) {
    write_file(fs::path(project()) / "ch1.md", "Hello");
    // The real clock is used here, so the timestamp is read from the reply rather than fixed.
    const auto [ok, made] = invoke_by_name("create_snapshot", {{"projectDir", project()}, {"name", "By name"}});
    ASSERT_TRUE(ok) << made.dump();
    const uint64_t ts = made["timestamp"].get<uint64_t>();
    // The reply keeps the description's field order. total_bytes is 5, the length of "Hello".
    EXPECT_EQ(made.dump(), fmt::format(R"({{"id":"snap-{0}","name":"By name","timestamp":{0},"file_count":1,"total_bytes":5}})", ts));

    const auto listed = invoke_by_name("list_snapshots", {{"projectDir", project()}});
    // list_snapshots returns exactly the object create_snapshot returned.
    EXPECT_EQ(listed, std::pair(true, Json::array({made})));

    write_file(fs::path(project()) / "ch1.md", "Changed");
    // A successful restore replies with JSON null.
    EXPECT_EQ(invoke_by_name("restore_snapshot", {{"projectDir", project()}, {"snapshotId", made["id"]}}),
              std::pair(true, Json(nullptr)));
    EXPECT_EQ(read_file(fs::path(project()) / "ch1.md"), "Hello");

    // "snap-x" fails the id check. "snap-1" passes it but does not exist, so it gives "Snapshot
    // not found". Both errors reach the caller as their text in a JSON string.
    EXPECT_EQ(invoke_by_name("restore_snapshot", {{"projectDir", project()}, {"snapshotId", "snap-x"}}),
              std::pair(false, Json("Invalid input: Invalid snapshot ID: snap-x")));
    EXPECT_EQ(invoke_by_name("restore_snapshot", {{"projectDir", project()}, {"snapshotId", "snap-1"}}),
              std::pair(false, Json("Snapshot not found: snap-1")));
    EXPECT_EQ(invoke_by_name("delete_snapshot", {{"projectDir", project()}, {"snapshotId", made["id"]}}),
              std::pair(true, Json(nullptr)));
    EXPECT_EQ(invoke_by_name("list_snapshots", {{"projectDir", project()}}), std::pair(true, Json::array()));

    // Arguments are read by their camelCase names before anything happens.
    const auto refused = invoke_by_name("create_snapshot", {{"project_dir", project()}, {"name", "x"}});
    EXPECT_FALSE(refused.first);
    EXPECT_NE(refused.second.get<std::string>().find("projectDir"), std::string::npos) << refused.second.dump();
    // A number where text is expected is refused, and the error names snapshotId.
    const auto not_text = invoke_by_name("delete_snapshot", {{"projectDir", project()}, {"snapshotId", 5}});
    EXPECT_FALSE(not_text.first);
    EXPECT_NE(not_text.second.get<std::string>().find("snapshotId"), std::string::npos) << not_text.second.dump();
}

}  // namespace
