// The open-file registry: digests of open files, announced writes, and how paths are
// told equal.
#include <gtest/gtest.h>

#include <filesystem>

#include "services/blake3.h"
#include "services/file_watcher/open_files.h"
#include "services/path_key.h"
#include "test_support.h"

namespace fw = quillory_lib::services::file_watcher;
namespace fs = std::filesystem;
namespace b3 = quillory_lib::services::blake3;
using quillory_lib::services::path_key::key_of;
using quillory_test::TempDir;

TEST(PathKey, EqualByComponents) {
    struct Case {
        std::string a, b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"/p/book/ch1.md", "/p/book/ch1.md", true},
        {"/p/book/ch1.md", "\\p\\book\\ch1.md", true},
        {"/p//book///ch1.md", "/p/book/ch1.md", true},
        {"/p/./book/ch1.md", "/p/book/ch1.md", true},
        {"./a.md", "a.md", true},
        {"/p/book/", "/p/book", true},
        {"C:\\Book\\a.md", "c:/Book/a.md", true},
        {"/p/Book/ch1.md", "/p/book/ch1.md", false},
        {"C:\\Book\\a.md", "c:/book/a.md", false},
        {"/p/a.md", "p/a.md", false},
        {"/p/../q/a.md", "/q/a.md", false},
        {"/p/ab/c", "/p/a/bc", false},
    };
    for (const auto& c : cases) EXPECT_EQ(key_of(c.a) == key_of(c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(OpenFiles, RegisterStoresTheDigestOfTheCurrentContent) {
    TempDir dir;
    fw::FileWatcherState state;
    const auto file = (dir / "ch1.md").string();
    quillory_test::write_file(file, "first");
    ASSERT_TRUE(fw::register_open_file(state, file));
    quillory_test::write_file(file, "second");
    // Another spelling of the same path replaces the digest and keeps the first spelling.
    const auto other_spelling = (dir.path() / "." / "ch1.md").string();
    ASSERT_TRUE(fw::register_open_file(state, other_spelling));
    ASSERT_EQ(state.open_files.size(), 1u);
    EXPECT_EQ(state.open_files.entry(file)->path, file);
    EXPECT_EQ(*state.open_files.find(file), b3::hash("second"));

    // An empty file has the digest of no bytes.
    const auto empty = (dir / "empty.md").string();
    quillory_test::write_file(empty, "");
    ASSERT_TRUE(fw::register_open_file(state, empty));
    EXPECT_EQ(b3::to_hex(*state.open_files.find(empty)), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

TEST(OpenFiles, RegisterRefusesWhatIsNotAReadableRegularFile) {
    TempDir dir;
    fw::FileWatcherState state;
    fs::create_directories(dir / "folder");
    fs::create_symlink(dir / "nowhere.md", dir / "dangling.md");
    quillory_test::write_file(dir / "real.md", "x");
    fs::create_symlink(dir / "real.md", dir / "link.md");

    for (const std::string rel : {"folder", "missing.md", "dangling.md"}) {
        const auto path = (dir / rel).string();
        auto r = fw::register_open_file(state, path);
        ASSERT_FALSE(r) << rel;
        EXPECT_EQ(r.error().to_string(), "File not found: " + path);
    }
    EXPECT_TRUE(state.open_files.empty());

    // A link to a file counts as that file.
    EXPECT_TRUE(fw::register_open_file(state, (dir / "link.md").string()));

    // A regular file whose read fails (this process's memory at address 0 is unmapped)
    // fails with the system's text and leaves the registry as it was.
    const std::string unreadable = "/proc/self/mem";
    auto r = fw::register_open_file(state, unreadable);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "IO error: Input/output error (os error 5)");
    EXPECT_EQ(state.open_files.find(unreadable), nullptr);
}

TEST(OpenFiles, UnregisterMatchesByComponents) {
    TempDir dir;
    fw::FileWatcherState state;
    fs::create_directories(dir / "Book");
    const auto file = (dir / "Book/a.md").string();
    quillory_test::write_file(file, "x");
    ASSERT_TRUE(fw::register_open_file(state, file));

    // A folder name in other letter case is another path.
    std::string other_case = file;
    other_case.replace(other_case.find("/Book/"), 6, "/book/");
    EXPECT_TRUE(fw::unregister_open_file(state, other_case));
    EXPECT_EQ(state.open_files.size(), 1u);

    std::string backslashed = file;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    EXPECT_TRUE(fw::unregister_open_file(state, backslashed));
    EXPECT_TRUE(state.open_files.empty());

    // Never registered: still a success.
    EXPECT_TRUE(fw::unregister_open_file(state, (dir / "never.md").string()));
}

TEST(OpenFiles, WriteIgnoreRecordsAPathThatNeedNotExist) {
    TempDir dir;
    fw::FileWatcherState state;
    const auto target = (dir / "save-as/new.md").string();
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(fw::register_write_ignore(state, target));
    const auto* first = state.write_ignores.find(target);
    ASSERT_NE(first, nullptr);
    EXPECT_GE(*first, before);
    // Announcing again restarts the window.
    const auto was = *first;
    ASSERT_TRUE(fw::register_write_ignore(state, target));
    EXPECT_GE(*state.write_ignores.find(target), was);
    EXPECT_EQ(state.write_ignores.size(), 1u);
    EXPECT_TRUE(state.open_files.empty()) << "announcing a write registers nothing as open";
}
