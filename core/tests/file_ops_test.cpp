/*
 * Tests the workspace file commands directly against temporary folders, checking returned values,
 * full error texts and what is left on disk. Listing, creating, renaming, moving, deleting,
 * duplicating, writing binary data and reading images as data URIs each get their own tests. Many
 * are table-driven, with a Case array giving existing entries, the request and the expected name
 * or error; most tables run each case in a fresh TempDir. Tests that change HOME or XDG_CACHE_HOME
 * restore the previous value at the end, and the root-deletion test runs in a forked child
 * confined by chroot.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "commands/file/file.h"
#include "framework/app_handle.h"
#include "invoke_by_name.h"
#include "lib/ipc_message.h"
#include "services/file_watcher/file_watcher.h"
#include "services/portable.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace quillory_lib;
using namespace quillory_lib::commands::file;
using quillory_test::read_file;
using quillory_test::TempDir;
using quillory_test::write_file;

namespace {

// Found relative to this source file through __FILE__, so the encoding samples are located
// whatever the working directory is.
const fs::path kFixtures = fs::path(__FILE__).parent_path() / "fixtures" / "encodings";

// Lists only direct children, not recursively. Used to show that a command left no extra entry
// behind.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// Compares against the full text the user would see, kind prefix included.
std::string err(const AppError& e) { return e.to_string(); }

// ---- list_directory ----------------------------------------------------------------

TEST(ListDirectory, HiddenEntriesByTheLeadingDotOnly) {
    // An empty folder lists as an empty vector, not an error. Names starting with a dot are hidden
    // both when the flag is unset and when it is false.
    TempDir dir;
    EXPECT_TRUE(list_directory(dir.path().string(), std::nullopt)->empty());
    write_file(dir / "a.md", "abc");
    fs::create_directories(dir / ".git");
    fs::create_directories(dir / ".quillory");
    auto names = [](const std::vector<FileEntry>& entries) {
        std::set<std::string> out;
        for (const auto& e : entries) out.insert(e.name);
        return out;
    };
    EXPECT_EQ(names(*list_directory(dir.path().string(), std::nullopt)), std::set<std::string>{"a.md"});
    EXPECT_EQ(names(*list_directory(dir.path().string(), false)), std::set<std::string>{"a.md"});
    EXPECT_EQ(names(*list_directory(dir.path().string(), true)), (std::set<std::string>{"a.md", ".git", ".quillory"}));
}

TEST(ListDirectory, EntriesCarryTheirOwnMetadata) {
    TempDir dir;
    write_file(dir / "a.md", "hello");
    fs::create_directories(dir / "folder" / "inner");
    fs::create_directory_symlink(dir / "folder", dir / "link");
    write_file(dir / "epoch.md", "");
    write_file(dir / "old.md", "");
    // 900000 ns is 0.9 ms after the epoch; the expected mtime is 0, so sub-millisecond parts are
    // dropped.
    const timespec epoch[2] = {{0, 900000}, {0, 900000}};  // 0.9 ms after the epoch
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "epoch.md").c_str(), epoch, 0), 0);
    // One day before the epoch; the expected mtime for such a negative time is absent, not a
    // negative number.
    const timespec before[2] = {{-86400, 0}, {-86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "old.md").c_str(), before, 0), 0);
    // 1700000000 s plus 123999999 ns is expected as 1700000000123 ms: truncated, since rounding
    // would give ...124.
    const timespec known[2] = {{1700000000, 123999999}, {1700000000, 123999999}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.md").c_str(), known, 0), 0);

    // Spelled with a trailing slash, the entry paths still get one separator.
    const auto listed = list_directory(dir.path().string() + "/", std::nullopt);
    ASSERT_TRUE(listed);
    std::map<std::string, FileEntry> by_name;
    for (const auto& e : *listed) by_name[e.name] = e;
    // Five entries: a.md, folder, link, epoch.md and old.md.
    ASSERT_EQ(by_name.size(), 5u);

    const auto& a = by_name["a.md"];
    EXPECT_EQ(a.path, (dir / "a.md").string());
    EXPECT_FALSE(a.is_dir);
    EXPECT_EQ(a.size, 5u);
    EXPECT_EQ(a.mtime, 1700000000123);
    // This file system records birth times: the file was made just now.
    ASSERT_TRUE(a.ctime.has_value());
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // Allows 60 s between file creation and this check.
    EXPECT_LE(std::abs(now_ms - *a.ctime), 60000);

    EXPECT_TRUE(by_name["folder"].is_dir);
    // A folder reports size 0 rather than the size of its contents.
    EXPECT_EQ(by_name["folder"].size, 0u);
    // A link to a folder is no folder, and its size is the link's own.
    EXPECT_FALSE(by_name["link"].is_dir);
    // Entries are not followed through links. On Linux a symlink's own size is the length of its
    // target path, here the string for dir/"folder".
    EXPECT_EQ(by_name["link"].size, (dir / "folder").string().size());
    EXPECT_EQ(by_name["epoch.md"].mtime, 0);
    EXPECT_EQ(by_name["old.md"].mtime, std::nullopt);

    // The wire form: six keys in order, an absent time as null.
    EXPECT_EQ(models::wire::to_compact(models::wire::write(by_name["old.md"])),
              R"({"name":"old.md","path":")" + (dir / "old.md").string() + R"(","is_dir":false,"size":0,"mtime":null,"ctime":)" +
                  std::to_string(*by_name["old.md"].ctime) + "}");
}

// A regular file and a missing path both give "Not a directory". A ".." component is refused as
// PathNotAllowed even though it names a real folder.
TEST(ListDirectory, RefusesWhatIsNoFolder) {
    TempDir dir;
    write_file(dir / "a.md", "x");
    for (const fs::path& p : {dir / "a.md", dir / "missing"}) {
        const auto r = list_directory(p.string(), std::nullopt);
        ASSERT_FALSE(r);
        EXPECT_EQ(err(r.error()), "Not a directory: " + p.string());
    }
    EXPECT_EQ(list_directory((dir / "..").string(), std::nullopt).error().kind, AppError::Kind::PathNotAllowed);
}

// ---- create_file, create_directory, create_scratch_file ------------------------------

TEST(CreateEntries, NumberTakenNames) {
    // files and folders are created beforehand; folder selects create_directory over create_file;
    // made is the name expected back.
    struct Case {
        std::vector<std::string> files, folders;  // already there
        std::string wanted;
        bool folder;
        std::string made;
    };
    // A file name gets " N" before its last extension, starting at 2 and taking the first gap ("a
    // 3.md" present gives "a 2.md"). A name with no extension, only a leading dot, or a trailing
    // dot keeps that shape ("draft." gives "draft 2."). A folder name is numbered at its end
    // ("vol.1 2"). A folder also makes a file name taken, and a leading space is kept.
    const Case cases[] = {
        {{}, {}, "Chapter.md", false, "Chapter.md"},
        {{"Chapter.md"}, {}, "Chapter.md", false, "Chapter 2.md"},
        {{"Chapter.md", "Chapter 2.md"}, {}, "Chapter.md", false, "Chapter 3.md"},
        {{"a.md", "a 3.md"}, {}, "a.md", false, "a 2.md"},
        {{"README"}, {}, "README", false, "README 2"},
        {{".gitignore"}, {}, ".gitignore", false, ".gitignore 2"},
        {{"draft."}, {}, "draft.", false, "draft 2."},
        {{}, {"notes"}, "notes", false, "notes 2"},
        {{}, {}, " lead.md", false, " lead.md"},
        {{}, {"new-folder"}, "new-folder", true, "new-folder 2"},
        {{}, {"vol.1"}, "vol.1", true, "vol.1 2"},
        {{"notes.old"}, {}, "notes.old", true, "notes.old 2"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        for (const auto& f : c.files) write_file(dir / f, "keep");
        for (const auto& f : c.folders) fs::create_directories(dir / f);
        const auto r = c.folder ? create_directory(dir.path().string(), c.wanted) : create_file(dir.path().string(), c.wanted);
        ASSERT_TRUE(r) << c.wanted << ": " << err(r.error());
        EXPECT_EQ(*r, (dir / c.made).string()) << c.wanted;
        EXPECT_EQ(c.folder ? fs::is_directory(*r) : fs::is_regular_file(*r), true) << c.wanted;
        // Pre-existing files still read "keep", so a taken name was never truncated.
        for (const auto& f : c.files) EXPECT_EQ(read_file(dir / f), "keep") << f;
    }
}

TEST(CreateEntries, NeverTruncatesWhatIsAlreadyThere) {
    TempDir dir;
    // A dangling link counts as a free name, yet creating through it would make a file elsewhere.
    fs::create_symlink(dir / "elsewhere.md", dir / "d.md");
    // The dangling link's name counts as taken, so the file is made as "d 2.md".
    const auto r = create_file(dir.path().string(), "d.md");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (dir / "d 2.md").string());
    EXPECT_TRUE(fs::is_symlink(dir / "d.md"));
    // No file appeared at the link's target, so creation did not follow the link.
    EXPECT_FALSE(fs::exists(dir / "elsewhere.md"));
}

// A slash or ".." in the name, an empty name, a Windows-style folder and a missing folder are all
// refused. The missing folder surfaces as an OS error with errno 2.
TEST(CreateEntries, Refusals) {
    TempDir dir;
    EXPECT_EQ(err(create_file(dir.path().string(), "a/b.md").error()), "Invalid input: Invalid filename: a/b.md");
    EXPECT_EQ(err(create_directory(dir.path().string(), "x..y").error()), "Invalid input: Invalid filename: x..y");
    EXPECT_EQ(err(create_file(dir.path().string(), "").error()), "Invalid input: Filename cannot be empty");
    EXPECT_EQ(err(create_file("C:\\Windows", "a.md").error()), "Path not allowed: C:\\Windows");
    EXPECT_EQ(err(create_file((dir / "missing").string(), "a.md").error()), "IO error: No such file or directory (os error 2)");
    EXPECT_EQ(err(create_directory((dir / "missing").string(), "a").error()), "IO error: No such file or directory (os error 2)");
    // No refusal left anything in the folder.
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(CreateEntries, ScratchFilesUnderTheCacheFolder) {
    TempDir dir;
    const char* old_cache = std::getenv("XDG_CACHE_HOME");
    // The old value is copied into a string because setenv may invalidate the pointer getenv
    // returned.
    const std::string saved = old_cache ? old_cache : "";
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);

    const auto first = create_scratch_file();
    ASSERT_TRUE(first) << err(first.error());
    const fs::path folder = dir / "cache" / "quillory";
    EXPECT_EQ(fs::path(*first).parent_path(), folder);
    const std::string name = fs::path(*first).filename().string();
    ASSERT_TRUE(name.starts_with("quillory_scratch_") && name.ends_with(".md")) << name;
    // The name is "quillory_scratch_" (17 chars), the milliseconds, then ".md" (3 chars). For a
    // 33-char name, substr(17, 13) takes the 13 digits.
    const auto millis = std::stoll(name.substr(17, name.size() - 20));
    EXPECT_EQ(fs::file_size(*first), 0u);

    // The next names are taken already (a clock set back): they are skipped, not truncated.
    for (int64_t m = millis; m < millis + 3000; ++m) write_file(folder / ("quillory_scratch_" + std::to_string(m) + ".md"), "kept");
    const auto second = create_scratch_file();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_EQ(fs::file_size(*second), 0u);
    // A pre-filled name still reads "kept", so it was skipped, not truncated.
    EXPECT_EQ(read_file(folder / ("quillory_scratch_" + std::to_string(millis + 1) + ".md")), "kept");

    if (old_cache) ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
}

// ---- rename_item ---------------------------------------------------------------------

TEST(RenameItem, CollisionsFailOrBump) {
    // bump is the allowCollisionBump flag: unset, false or true. result is the expected name, or a
    // marker starting with "Already exists"; the error text itself is rebuilt from the folder at
    // the check below.
    struct Case {
        std::vector<std::string> files, folders;
        std::string old_name, new_name;
        std::optional<bool> bump;
        std::string result;  // a name, or the error text after the folder
    };
    // Without bump, whether unset or false, a taken name fails. With bump it is numbered before
    // the extension, even for a folder ("notes.old" gives "notes 2.old", unlike create_directory).
    // Renaming to the current name succeeds unchanged. Renaming "a 2.md" to "a.md" with bump
    // yields "a 2.md", the item's own name being the first free one.
    const Case cases[] = {
        {{"a.md", "b.md"}, {}, "a.md", "b.md", std::nullopt, "Already exists: {}/b.md"},
        {{"a.md", "b.md"}, {}, "a.md", "b.md", false, "Already exists: {}/b.md"},
        {{"a.md", "b.md"}, {}, "a.md", "b.md", true, "b 2.md"},
        {{"a.md", "b.md", "b 2.md"}, {}, "a.md", "b.md", true, "b 3.md"},
        {{}, {"notes", "notes.old"}, "notes", "notes.old", true, "notes 2.old"},
        {{"a.md"}, {}, "a.md", "a.md", std::nullopt, "a.md"},
        {{"a.md", "a 2.md"}, {}, "a 2.md", "a.md", true, "a 2.md"},
        // Letter case counts on this file system: a case-only change is a plain rename.
        {{"chapter.md"}, {}, "chapter.md", "Chapter.md", std::nullopt, "Chapter.md"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        for (const auto& f : c.files) write_file(dir / f, f);
        for (const auto& f : c.folders) fs::create_directories(dir / f);
        EncodingState state;
        const auto r = rename_item(state, (dir / c.old_name).string(), c.new_name, c.bump);
        if (c.result.starts_with("Already exists")) {
            ASSERT_FALSE(r) << c.new_name;
            EXPECT_EQ(err(r.error()), "Already exists: " + dir.path().string() + "/b.md");
            EXPECT_TRUE(fs::exists(dir / c.old_name));
            continue;
        }
        ASSERT_TRUE(r) << c.new_name << ": " << err(r.error());
        EXPECT_EQ(*r, (dir / c.result).string());
        EXPECT_TRUE(fs::exists(dir / c.result));
        // Files are written with their own name as content, so when the renamed item is the first
        // file its content proves the right item moved.
        if (!c.files.empty() && c.files[0] == c.old_name) {
            EXPECT_EQ(read_file(dir / c.result), c.old_name);
        }
        // The old name must be gone unless the result is that same name.
        if (c.result != c.old_name) {
            EXPECT_EQ(names_in(dir.path()).count(c.old_name), 0u) << c.old_name;
        }
    }
}

// Refusals cover a slash, a leading "..", an empty name, a missing source and the root "/", which
// has no parent. The folder is unchanged afterwards.
TEST(RenameItem, RefusalsChangeNothing) {
    TempDir dir;
    write_file(dir / "a.md", "x");
    EncodingState state;
    for (const char* bad : {"sub/x.md", "..x.md", ""})
        EXPECT_EQ(rename_item(state, (dir / "a.md").string(), bad, true).error().kind, AppError::Kind::InvalidInput) << bad;
    EXPECT_EQ(err(rename_item(state, (dir / "nope.md").string(), "b.md", true).error()),
              "File not found: " + (dir / "nope.md").string());
    EXPECT_EQ(err(rename_item(state, "/", "b", true).error()), "Cannot determine parent directory");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a.md"});
}

// Reading the file records Shift_JIS in the state. After the rename the record answers for the new
// path, and the old path reports UTF-8. The watcher holds rename records for both old and new
// paths.
TEST(RenameItem, CarriesTheEncodingAndTellsTheWatcher) {
    TempDir dir;
    fs::copy_file(kFixtures / "shift_jis.in", dir / "ja.md");
    EncodingState state;
    ASSERT_TRUE(read_file(state, (dir / "ja.md").string()));

    const std::string old_path = (dir / "ja.md").string();
    const auto renamed = rename_item(state, old_path, "renamed.md", std::nullopt);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(*get_file_encoding(state, *renamed), "Shift_JIS");
    EXPECT_EQ(*get_file_encoding(state, old_path), "UTF-8");
    EXPECT_TRUE(services::file_watcher::take_renamed(old_path));
    EXPECT_TRUE(services::file_watcher::take_renamed(*renamed));

    // A move leaves the record behind.
    fs::create_directories(dir / "sub");
    // move_item takes no EncodingState, so the record stays under the old name and the moved path
    // reports UTF-8.
    const auto moved = move_item(*renamed, (dir / "sub").string());
    ASSERT_TRUE(moved);
    EXPECT_EQ(*get_file_encoding(state, *moved), "UTF-8");
}

// A dangling link at the new name makes the rename fail with EEXIST (17) instead of replacing the
// link, and a.md keeps its content.
TEST(RenameItem, NeverReplacesADanglingLinkAtTheName) {
    TempDir dir;
    write_file(dir / "a.md", "a");
    fs::create_symlink(dir / "gone.md", dir / "b.md");
    EncodingState state;
    const auto r = rename_item(state, (dir / "a.md").string(), "b.md", std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(err(r.error()), "IO error: File exists (os error 17)");
    EXPECT_TRUE(fs::is_symlink(dir / "b.md"));
    EXPECT_EQ(read_file(dir / "a.md"), "a");
    // The texts were recorded before the rename was tried, and stay.
    EXPECT_TRUE(services::file_watcher::take_renamed((dir / "a.md").string()));
    EXPECT_TRUE(services::file_watcher::take_renamed((dir / "b.md").string()));
}

// ---- move_item -----------------------------------------------------------------------

TEST(MoveItem, RefusesFoldersIntoThemselvesAndNoOpMoves) {
    TempDir dir;
    fs::create_directories(dir / "a" / "sub");
    fs::create_directories(dir / "ab");
    write_file(dir / "a" / "f.md", "f");
    struct Case {
        fs::path source, target;
        std::string error;
    };
    // A folder into itself or a descendant is refused, and so is a source already in the target;
    // "a/." counts as "a". A target that is a file or is missing gives "Not a directory", and a
    // missing source gives "File not found".
    const Case cases[] = {
        {dir / "a", dir / "a", "Invalid input: Cannot move a folder into its own descendant"},
        {dir / "a", dir / "a" / "sub", "Invalid input: Cannot move a folder into its own descendant"},
        {dir / "a" / "f.md", dir / "a", "Invalid input: Source is already in the target directory"},
        {dir / "a" / "sub", dir / "a" / "." , "Invalid input: Source is already in the target directory"},
        {dir / "a" / "f.md", dir / "a" / "f.md", "Not a directory: " + (dir / "a" / "f.md").string()},
        {dir / "a" / "f.md", dir / "none", "Not a directory: " + (dir / "none").string()},
        {dir / "none.md", dir / "ab", "File not found: " + (dir / "none.md").string()},
    };
    for (const auto& c : cases) {
        const auto r = move_item(c.source.string(), c.target.string());
        ASSERT_FALSE(r) << c.source << " -> " << c.target;
        EXPECT_EQ(err(r.error()), c.error);
    }
    // A sibling whose name merely begins with the source's is fine.
    const auto r = move_item((dir / "a").string(), (dir / "ab").string());
    // "ab" starts with "a" but is a sibling, not a descendant, so the move succeeds and takes the
    // folder's contents along.
    ASSERT_TRUE(r) << err(r.error());
    EXPECT_EQ(*r, (dir / "ab" / "a").string());
    EXPECT_EQ(read_file(dir / "ab" / "a" / "f.md"), "f");
}

TEST(MoveItem, NumbersOnTheTargetAsSpelled) {
    TempDir dir;
    write_file(dir / "a.md", "moving");
    write_file(dir / "dest" / "a.md", "1");
    write_file(dir / "dest" / "a 2.md", "2");
    const std::string spelled = (dir / "dest").string() + "/";
    const auto r = move_item((dir / "a.md").string(), spelled);
    ASSERT_TRUE(r);
    // The target's spelling is kept: spelled already ends in "/", so appending "a 3.md" gives one
    // separator. "a.md" and "a 2.md" are taken, hence 3.
    EXPECT_EQ(*r, spelled + "a 3.md");
    EXPECT_EQ(read_file(dir / "dest" / "a 3.md"), "moving");
    EXPECT_EQ(read_file(dir / "dest" / "a.md"), "1");
    EXPECT_FALSE(fs::exists(dir / "a.md"));

    // A dangling link at the free-looking name is left alone.
    write_file(dir / "b.md", "b");
    fs::create_symlink(dir / "gone.md", dir / "dest" / "b.md");
    const auto past_link = move_item((dir / "b.md").string(), (dir / "dest").string());
    ASSERT_TRUE(past_link) << err(past_link.error());
    // The dangling link's name counts as taken, so the file lands at "b 2.md", and gone.md is
    // never created through the link.
    EXPECT_EQ(*past_link, (dir / "dest" / "b 2.md").string());
    EXPECT_TRUE(fs::is_symlink(dir / "dest" / "b.md"));
    EXPECT_FALSE(fs::exists(dir / "gone.md"));
}

// ---- delete_item ---------------------------------------------------------------------

TEST(DeleteItem, LinksGoAloneFoldersGoWhole) {
    // A folder goes with everything in it. A link to a folder or file removes only the link,
    // leaving keep/ and target.md intact. A read-only file is still removed.
    TempDir dir;
    write_file(dir / "tree" / "a" / "b.md", "b");
    write_file(dir / "keep" / "c.md", "c");
    write_file(dir / "target.md", "t");
    write_file(dir / "ro.md", "r");
    ::chmod((dir / "ro.md").c_str(), 0444);
    fs::create_directory_symlink(dir / "keep", dir / "folder-link");
    fs::create_symlink(dir / "target.md", dir / "file-link");
    fs::create_symlink(dir / "gone", dir / "dangling");

    for (const char* name : {"tree", "folder-link", "file-link", "ro.md"}) {
        const auto r = delete_item((dir / name).string());
        ASSERT_TRUE(r) << name << ": " << err(r.error());
    }
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"keep", "target.md", "dangling"}));
    EXPECT_EQ(read_file(dir / "keep" / "c.md"), "c");
    EXPECT_EQ(read_file(dir / "target.md"), "t");

    // A dangling link is reported as not found and left in place.
    const auto dangling = delete_item((dir / "dangling").string());
    ASSERT_FALSE(dangling);
    EXPECT_EQ(err(dangling.error()), "File not found: " + (dir / "dangling").string());
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    // A path outside the allowed area is refused by kind.
    EXPECT_EQ(delete_item("/etc/hostname").error().kind, AppError::Kind::PathNotAllowed);
}

TEST(DeleteItem, RefusesTheHomeTheDataRootAndEveryFolderHoldingThem) {
    TempDir dir;
    const fs::path home = dir / "users" / "writer";
    const fs::path data = dir / "portable" / "data";
    write_file(home / "notes" / "a.md", "a");
    write_file(home / "keep.md", "k");
    write_file(data / "settings.json", "{}");
    write_file(data / "drafts" / "d.md", "d");
    write_file(dir / "portable" / "other" / "x.md", "x");
    fs::create_directory_symlink(dir / "users", dir / "alias");
    fs::create_directory_symlink(home, dir / "home-link");
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    ::setenv("HOME", home.c_str(), 1);
    // Enables portable mode with a data root, so delete_item knows a second protected folder
    // besides HOME.
    services::portable::init_for_test({.enabled = true, .data_root = data});

    // Refused are the home and the data root in any spelling: trailing slash, "." component, or
    // reached through a linked parent. Every ancestor of either is refused too, up to the
    // temporary folder itself.
    const std::string refused[] = {
        home.string(),
        home.string() + "/",
        (dir / "users" / "." / "writer").string(),
        (dir / "alias" / "writer").string(),  // the home reached through a link
        (dir / "users").string(),
        data.string(),
        (dir / "portable").string(),
        dir.path().string(),
    };
    for (const auto& path : refused) {
        const auto r = delete_item(path);
        ASSERT_FALSE(r) << path;
        // The error echoes the path as passed, not its resolved form.
        EXPECT_EQ(err(r.error()), "Path not allowed: " + path);
    }
    EXPECT_EQ(read_file(home / "keep.md"), "k");
    EXPECT_EQ(read_file(data / "settings.json"), "{}");

    // Whatever lies inside them, beside them, or a link to them goes as before.
    for (const fs::path& p : {home / "notes", data / "drafts", dir / "portable" / "other", dir / "home-link"})
        EXPECT_TRUE(delete_item(p.string())) << p;
    // Only notes/ went from home, and only drafts/ from data, while the protected folders and
    // their other files remain.
    EXPECT_EQ(names_in(home), (std::set<std::string>{"keep.md"}));
    EXPECT_EQ(names_in(data), (std::set<std::string>{"settings.json"}));
    // Deleting home-link removed the link alone; the home checks above show its target survived.
    EXPECT_FALSE(fs::exists(dir / "home-link"));

    if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
    else ::unsetenv("HOME");
}

// The root itself, asked for in a child shut into a throwaway folder: were it ever
// removed, only that folder would go.
TEST(DeleteItem, RefusesTheRoot) {
    // Exit code 77 reports that the child could not confine itself, which turns into a skip.
    TempDir dir;
    write_file(dir / "jail" / "marker", "m");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::chroot((dir / "jail").c_str()) != 0 || ::chdir("/") != 0) ::_exit(77);
        const auto r = delete_item("/");
        // The marker in the jail's root shows the root's contents survived the refused call.
        const bool kept = ::access("/marker", F_OK) == 0;
        ::_exit(!r && r.error() == AppError::path_not_allowed("/") && kept ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no permission to shut a child into a folder";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(dir / "jail" / "marker"), "m");
}

// ---- broadcast_file_renamed ----------------------------------------------------------

// Keeps the script each window's page would run for the event.
struct RecordingHandle : AppHandle {
    // Each emit is stored as the script text, so the test checks the exact page-side call.
    std::vector<std::string> sent;
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        sent.push_back(ipc::event_script(event, payload));
    }
    bool emit_to(std::string_view, std::string_view, const nlohmann::ordered_json&) override { return false; }
    // run_on_main runs inline, so anything emitted is recorded before invoke_by_name returns.
    std::vector<std::string> window_labels() override { return {"main", "quillory-2"}; }
    void run_on_main(std::function<void()> fn) override { fn(); }
};

// Both paths pass through unvalidated and unnormalized: a Windows path and a ".." path come back
// exactly as given. One emit call is recorded, not per-window emit_to calls, with old_path before
// new_path and a null result.
TEST(BroadcastFileRenamed, SendsBothTextsUnchangedToEveryWindowInTheRecordsOrder) {
    RecordingHandle app;
    set_app_handle(&app);
    const auto r = quillory_test::invoke_by_name("broadcast_file_renamed",
                                                 {{"oldPath", "C:\\nowhere\\a.md"}, {"newPath", "relative/../b.md"}});
    set_app_handle(nullptr);
    EXPECT_EQ(r, std::pair(true, nlohmann::ordered_json(nullptr)));
    EXPECT_EQ(app.sent, std::vector<std::string>{
                            R"(window.__QUILLORY_EMIT__ && window.__QUILLORY_EMIT__({"event":"file-renamed",)"
                            R"("payload":{"old_path":"C:\\nowhere\\a.md","new_path":"relative/../b.md"}});)"});
}

// ---- duplicate_file ------------------------------------------------------------------

TEST(DuplicateFile, CopyNames) {
    struct Case {
        std::string source;
        std::vector<std::string> taken;
        std::string copy;
    };
    // " copy" goes before the last extension, then " copy N" from 2 into the first gap. A name
    // with no extension or only a leading dot gets it at the end. Only the last extension counts
    // ("book.tar.gz" gives "book.tar copy.gz"), and a trailing dot stays.
    const Case cases[] = {
        {"Chapter.md", {}, "Chapter copy.md"},
        {"Chapter.md", {"Chapter copy.md"}, "Chapter copy 2.md"},
        {"Chapter.md", {"Chapter copy.md", "Chapter copy 2.md"}, "Chapter copy 3.md"},
        {"a.md", {"a copy.md", "a copy 3.md"}, "a copy 2.md"},
        {"notes", {}, "notes copy"},
        {".gitignore", {}, ".gitignore copy"},
        {"book.tar.gz", {}, "book.tar copy.gz"},
        {"draft.", {}, "draft copy."},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The explicit length of 2 keeps the NUL byte, which a plain literal would end at. The NUL
        // and 0xff bytes show the copy is byte-exact.
        const std::string content = "content of " + c.source + std::string("\0\xff", 2);
        write_file(dir / c.source, content);
        for (const auto& t : c.taken) write_file(dir / t, "taken");
        const auto r = duplicate_file((dir / c.source).string());
        ASSERT_TRUE(r) << c.source << ": " << err(r.error());
        EXPECT_EQ(*r, (dir / c.copy).string());
        EXPECT_EQ(read_file(dir / c.copy), content);
        EXPECT_EQ(read_file(dir / c.source), content);
        for (const auto& t : c.taken) EXPECT_EQ(read_file(dir / t), "taken");
    }
}

// The copy keeps the 0600 mode. The dangling link at "secret copy.md" counts as taken and is not
// followed, so the copy becomes "secret copy 2.md".
TEST(DuplicateFile, KeepsModeNeverReplacesAndRefusesFolders) {
    TempDir dir;
    write_file(dir / "secret.md", "s");
    ::chmod((dir / "secret.md").c_str(), 0600);
    fs::create_symlink(dir / "nowhere.md", dir / "secret copy.md");
    const auto r = duplicate_file((dir / "secret.md").string());
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (dir / "secret copy 2.md").string());
    struct stat st;
    ASSERT_EQ(::stat(r->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(fs::is_symlink(dir / "secret copy.md"));
    EXPECT_FALSE(fs::exists(dir / "nowhere.md"));

    fs::create_directories(dir / "folder");
    EXPECT_EQ(err(duplicate_file((dir / "folder").string()).error()), "Invalid input: Cannot duplicate a directory");
    EXPECT_EQ(err(duplicate_file((dir / "none.md").string()).error()), "File not found: " + (dir / "none.md").string());
}

// FIFOs, sockets and devices are refused with EINVAL, and no copy of any of them appears.
TEST(DuplicateFile, RefusesFifosSocketsAndDevicesWithoutCopying) {
    TempDir dir;
    const auto specials = quillory_test::make_special_files(dir.path());
    const auto before = names_in(dir.path());
    for (const auto& [what, path] : specials) {
        const auto r = duplicate_file(path.string());
        ASSERT_FALSE(r) << what;
        EXPECT_EQ(err(r.error()), "IO error: Invalid argument (os error 22)") << what;
    }
    EXPECT_EQ(names_in(dir.path()), before);
}

// ---- write_binary_file ---------------------------------------------------------------

TEST(WriteBinaryFile, WritesDecodedBytesAtomically) {
    // Empty base64 writes an empty file. A leftover at the temporary name does not block the next
    // write and is gone afterwards.
    TempDir dir;
    const fs::path img = dir / "img.png";
    ASSERT_TRUE(write_binary_file(img.string(), ""));
    EXPECT_EQ(read_file(img), "");
    write_file(img.string() + ".quillory-tmp", "stale leftover");
    ASSERT_TRUE(write_binary_file(img.string(), "iVBORw0KGgo="));
    EXPECT_EQ(read_file(img), "\x89PNG\r\n\x1a\n");
    EXPECT_FALSE(fs::exists(img.string() + ".quillory-tmp"));

    struct Case {
        std::string data, error;
    };
    // Missing padding is refused, and so is a newline (symbol 10) at offset 8. After each failure
    // the earlier content stays.
    const Case bad[] = {
        {"iVBORw0KGgo", "Invalid input: Invalid base64: Invalid padding"},
        {"iVBORw0K\nGgo=", "Invalid input: Invalid base64: Invalid symbol 10, offset 8."},
    };
    for (const auto& c : bad) {
        const auto r = write_binary_file(img.string(), c.data);
        ASSERT_FALSE(r);
        EXPECT_EQ(err(r.error()), c.error);
    }
    EXPECT_EQ(read_file(img), "\x89PNG\r\n\x1a\n");

    // A missing parent folder is reported and not created.
    const auto missing = write_binary_file((dir / "no" / "x.png").string(), "AA==");
    ASSERT_FALSE(missing);
    EXPECT_EQ(err(missing.error()), "File not found: Parent directory does not exist: " + (dir / "no").string());
    EXPECT_FALSE(fs::exists(dir / "no"));
}

// ---- read_image_data_uri -------------------------------------------------------------

TEST(ReadImageDataUri, MediaTypeByExtensionOnly) {
    // The media type follows the last extension case-insensitively. An unknown extension, none, a
    // bare ".png" name or a trailing ".txt" all give application/octet-stream.
    struct Case {
        std::string name, type;
    };
    const Case cases[] = {
        {"photo.PNG", "image/png"}, {"a.jpg", "image/jpeg"}, {"a.JPEG", "image/jpeg"}, {"a.gif", "image/gif"},
        {"a.webp", "image/webp"},   {"a.svg", "image/svg+xml"}, {"a.bmp", "image/bmp"}, {"a.ico", "image/x-icon"},
        {"scan.tiff", "application/octet-stream"}, {"noext", "application/octet-stream"},
        {".png", "application/octet-stream"},      {"x.png.txt", "application/octet-stream"},
    };
    TempDir dir;
    // Ten bytes, the explicit length keeping the NUL and 0xff, so every case must yield the same
    // base64 payload.
    const std::string png("\x89PNG\r\n\x1a\n\0\xff", 10);
    for (const auto& c : cases) {
        write_file(dir / c.name, png);
        const auto r = read_image_data_uri((dir / c.name).string());
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(*r, "data:" + c.type + ";base64,iVBORw0KGgoA/w==") << c.name;
    }
    // An empty file gives an empty payload after the comma.
    write_file(dir / "empty.gif", "");
    EXPECT_EQ(*read_image_data_uri((dir / "empty.gif").string()), "data:image/gif;base64,");
    fs::create_directories(dir / "dir.png");
    // A folder named like an image gives EISDIR, a missing file "File not found", and special
    // files EINVAL.
    EXPECT_EQ(err(read_image_data_uri((dir / "dir.png").string()).error()), "IO error: Is a directory (os error 21)");
    EXPECT_EQ(err(read_image_data_uri((dir / "none.png").string()).error()), "File not found: " + (dir / "none.png").string());
    for (const auto& [what, path] : quillory_test::make_special_files(dir / "special"))
        EXPECT_EQ(err(read_image_data_uri(path.string()).error()), "IO error: Invalid argument (os error 22)") << what;
}

}  // namespace
