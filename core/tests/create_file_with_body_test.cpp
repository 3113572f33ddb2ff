// create_file_with_body on real folders: the numbered free name, the exact bytes, the
// temporary name, and never replacing an entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands/template_files/template_files.h"
#include "invoke_by_name.h"
#include "test_support.h"

namespace {

using namespace quillory_lib;
using commands::template_files::create_file_with_body;
namespace fs = std::filesystem;
using quillory_test::read_file;
using quillory_test::write_file;

// Collects the names directly inside dir, without recursing, so tests can check that no temporary
// or extra entry is left behind.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

TEST(CreateFileWithBody, NumbersATakenNameByItsParts) {
    struct Case {
        std::string name, numbered;
    };
    // The number goes before the last extension, after a space: a.tar.gz becomes a.tar 2.gz. A
    // name with only a leading dot, like .env, has no extension and takes the number at its end. A
    // trailing dot keeps an empty extension. Leading spaces and non-ASCII names stay as they are.
    // A name ending in the temporary extension is numbered like any other.
    const Case cases[] = {
        {"Chapter.md", "Chapter 2.md"}, {"notes", "notes 2"},       {".env", ".env 2"},
        {"a.tar.gz", "a.tar 2.gz"},     {"foo.", "foo 2."},         {" lead.md", " lead 2.md"},
        {"章节.md", "章节 2.md"},        {"x.quillory-tmp", "x 2.quillory-tmp"},
    };
    for (const auto& c : cases) {
        quillory_test::TempDir dir;
        // Each case gets a fresh folder, so the first call always gets the name as given and the
        // second must number it.
        const auto first = create_file_with_body(dir.path().string(), c.name, "one");
        ASSERT_TRUE(first) << c.name << ": " << first.error().to_string();
        EXPECT_EQ(*first, (dir / c.name).string());
        const auto second = create_file_with_body(dir.path().string(), c.name, "two");
        ASSERT_TRUE(second) << c.name << ": " << second.error().to_string();
        EXPECT_EQ(*second, (dir / c.numbered).string());
        EXPECT_EQ(read_file(dir / c.name), "one");
        EXPECT_EQ(read_file(dir / c.numbered), "two");
        // Only the two files remain, so the temporary file used for each write did not stay
        // behind.
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{c.name, c.numbered})) << "no temporary file stays";
    }
}

TEST(CreateFileWithBody, FillsTheFirstGapAndCountsEveryKindOfEntryAsTaken) {
    struct Case {
        std::string what;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string expected;
    };
    // Numbering starts at 2 and takes the lowest free number, so Chapter.md plus Chapter 3.md
    // leads to Chapter 2.md. A folder blocks a name just as a file does. Names that differ only in
    // case do not block it, which relies on a case-sensitive file system.
    const Case cases[] = {
        {"free", {}, {}, "Chapter.md"},
        {"taken", {"Chapter.md"}, {}, "Chapter 2.md"},
        {"two taken", {"Chapter.md", "Chapter 2.md"}, {}, "Chapter 3.md"},
        {"a gap", {"Chapter.md", "Chapter 3.md"}, {}, "Chapter 2.md"},
        {"a folder of the name", {}, {"Chapter.md"}, "Chapter 2.md"},
        {"names compare exactly", {"chapter.md", "Chapter.MD"}, {}, "Chapter.md"},
    };
    for (const auto& c : cases) {
        quillory_test::TempDir dir;
        for (const auto& f : c.files) write_file(dir / f, "old");
        for (const auto& f : c.folders) fs::create_directories(dir / f);
        const auto made = create_file_with_body(dir.path().string(), "Chapter.md", "new");
        ASSERT_TRUE(made) << c.what << ": " << made.error().to_string();
        EXPECT_EQ(*made, (dir / c.expected).string()) << c.what;
        // Existing files keep their old contents in every case, so a taken name is never
        // overwritten.
        for (const auto& f : c.files) EXPECT_EQ(read_file(dir / f), "old") << c.what;
    }
}

TEST(CreateFileWithBody, NeverReplacesALinkAtTheName) {
    quillory_test::TempDir dir;
    write_file(dir / "target.md", "target");
    fs::create_symlink(dir / "target.md", dir / "live.md");
    fs::create_symlink(dir / "nothing.md", dir / "dangling.md");
    // A link to an existing file counts as taken, so the new file gets the numbered name and the
    // link's target keeps its text.
    EXPECT_EQ(create_file_with_body(dir.path().string(), "live.md", "x").value_or(""), (dir / "live 2.md").string());
    // A dangling link is no file to the existence test, but it is never replaced either.
    EXPECT_EQ(create_file_with_body(dir.path().string(), "dangling.md", "y").value_or(""), (dir / "dangling 2.md").string());
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.md"));
    EXPECT_EQ(read_file(dir / "target.md"), "target");
    // The link's missing target is never created, so the write did not go through the dangling
    // link.
    EXPECT_FALSE(fs::exists(dir / "nothing.md"));
}

TEST(CreateFileWithBody, WritesExactlyTheBodysBytes) {
    quillory_test::TempDir dir;
    // The explicit length 24 keeps the embedded NUL and the x after it, which construction from a
    // C string would cut off. The body also holds a UTF-8 byte-order mark, CRLF and a tab, none of
    // which may change.
    const std::string body = std::string("\xEF\xBB\xBF# 标题\r\nline\n\tend\0x", 24);
    ASSERT_EQ(body.back(), 'x');
    EXPECT_EQ(read_file(*create_file_with_body(dir.path().string(), "a.md", body)), body);
    const auto empty = create_file_with_body(dir.path().string(), "empty.txt", "");
    ASSERT_TRUE(empty);
    // An empty body still creates the file, with size zero.
    EXPECT_EQ(fs::file_size(*empty), 0u);
}

TEST(CreateFileWithBody, RefusesBadNamesAndFoldersBeforeTouchingAnything) {
    quillory_test::TempDir dir;
    // The refused names include both slash kinds, a double dot anywhere in the name, . and ..,
    // whitespace-only names (including an ideographic space), the empty name, a drive prefix, and
    // an embedded NUL built with an explicit length so that the NUL survives.
    const std::string bad_names[] = {"sub/x.md", "..\\x.md", "a..b.md", "..", ".", "   ", "", "\t\u3000", "C:x.md",
                                     std::string("a\0b.md", 6)};
    for (const std::string& name : bad_names) {
        const auto made = create_file_with_body(dir.path().string(), name, "x");
        ASSERT_FALSE(made) << name;
        EXPECT_EQ(made.error().to_string(), "Invalid input: bad filename: " + name);
    }
    // The folder is still empty after every refusal, so names are checked before anything is
    // written.
    EXPECT_TRUE(names_in(dir.path()).empty());

    const auto missing = (dir / "missing").string();
    // A missing folder and a path that is a file give distinct errors, each naming the path.
    EXPECT_EQ(create_file_with_body(missing, "a.md", "x").error().to_string(), "File not found: parent dir does not exist: " + missing);
    write_file(dir / "file", "x");
    EXPECT_EQ(create_file_with_body((dir / "file").string(), "a.md", "x").error().to_string(),
              "Not a directory: " + (dir / "file").string());
    // The name is checked first.
    EXPECT_EQ(create_file_with_body(missing, "a/b", "x").error().to_string(), "Invalid input: bad filename: a/b");
}

// The temporary name replaces the extension: an entry there that cannot be written to
// stops the creation before the file appears.
TEST(CreateFileWithBody, WritesThroughTheTemporaryNameOfItsExtension) {
    // The temporary name replaces only the last extension, or is appended when there is none. A
    // folder created there makes the write fail with EISDIR, and the final name never appears. The
    // errno numbers in the expected texts are Linux's.
    const std::pair<std::string, std::string> cases[] = {
        {"Chapter.md", "Chapter.quillory-tmp"},
        {"notes", "notes.quillory-tmp"},
        {".env", ".env.quillory-tmp"},
        {"a.tar.gz", "a.tar.quillory-tmp"},
    };
    for (const auto& [name, tmp] : cases) {
        quillory_test::TempDir dir;
        fs::create_directories(dir / tmp);
        const auto made = create_file_with_body(dir.path().string(), name, "x");
        ASSERT_FALSE(made) << name;
        EXPECT_EQ(made.error().to_string(), "IO error: Is a directory (os error 21)");
        EXPECT_FALSE(fs::exists(dir / name));
    }
    // A link at the temporary name is not written through.
    quillory_test::TempDir dir;
    write_file(dir / "elsewhere.txt", "keep");
    // A link at the temporary name makes the write fail with ELOOP, and the link's target keeps
    // its text.
    fs::create_symlink(dir / "elsewhere.txt", dir / "Chapter.quillory-tmp");
    const auto made = create_file_with_body(dir.path().string(), "Chapter.md", "x");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().to_string(), "IO error: Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(read_file(dir / "elsewhere.txt"), "keep");
}

TEST(CreateFileWithBody, GivesUpAfterNumber9998WithoutWriting) {
    quillory_test::TempDir dir;
    write_file(dir / "Chapter.md", "");
    // Chapter.md plus Chapter 2 to Chapter 9997 make 9997 taken names, so the next creation gets
    // 9998.
    for (int n = 2; n <= 9997; ++n) write_file(dir / ("Chapter " + std::to_string(n) + ".md"), "");
    EXPECT_EQ(create_file_with_body(dir.path().string(), "Chapter.md", "last").value_or(""), (dir / "Chapter 9998.md").string());
    // With 9998 also taken, the counter runs out: the call fails with its own error text and adds
    // no file, leaving exactly the 9998 files already there.
    const auto full = create_file_with_body(dir.path().string(), "Chapter.md", "x");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().to_string(), "collision counter overflowed");
    EXPECT_EQ(names_in(dir.path()).size(), 9998u);
    EXPECT_FALSE(fs::exists(dir / "Chapter 9999.md"));
}

TEST(CreateFileWithBody, CreationsAtOnceInOneFolderEachGetTheirOwnFile) {
    quillory_test::TempDir dir;
    constexpr int kCalls = 16;
    std::vector<std::string> made(kCalls);
    std::vector<std::thread> threads;
    // Sixteen threads create the same name at once. Each must get a distinct path holding its own
    // body, and the folder must end with exactly sixteen entries. So no two calls share a file and
    // no temporary file is left.
    for (int i = 0; i < kCalls; ++i)
        threads.emplace_back([&, i] { made[i] = create_file_with_body(dir.path().string(), "Chapter.md", std::to_string(i)).value_or(""); });
    for (auto& t : threads) t.join();
    const std::set<std::string> distinct(made.begin(), made.end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(read_file(made[i]), std::to_string(i));
    EXPECT_EQ(names_in(dir.path()).size(), static_cast<size_t>(kCalls));
}

TEST(CreateFileWithBody, ByNameTwiceInOneFolder) {
    quillory_test::TempDir dir;
    const std::string body = "---\ntitle: 标题\n---\r\n\nText\n";
    // The arguments are passed as JSON under dir, filename and body; invoke_by_name's pair holds
    // whether the call succeeded and the reply or error text.
    const nlohmann::json args = {{"dir", dir.path().string()}, {"filename", "2026-03-05.md"}, {"body", body}};
    const auto first = quillory_test::invoke_by_name("create_file_with_body", args);
    ASSERT_TRUE(first.first) << first.second;
    EXPECT_EQ(first.second, (dir / "2026-03-05.md").string());
    const auto second = quillory_test::invoke_by_name("create_file_with_body", args);
    ASSERT_TRUE(second.first) << second.second;
    EXPECT_EQ(second.second, (dir / "2026-03-05 2.md").string());
    EXPECT_EQ(read_file(dir / "2026-03-05.md"), body);
    EXPECT_EQ(read_file(dir / "2026-03-05 2.md"), body);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"2026-03-05.md", "2026-03-05 2.md"}));

    // Omitting body fails during argument extraction, with the extraction error text naming the
    // key and the command.
    const auto missing = quillory_test::invoke_by_name("create_file_with_body", {{"dir", dir.path().string()}, {"filename", "x.md"}});
    EXPECT_FALSE(missing.first);
    EXPECT_EQ(missing.second,
              "invalid args `body` for command `create_file_with_body`: command create_file_with_body missing required key body");
    const auto bad = quillory_test::invoke_by_name("create_file_with_body",
                                                    {{"dir", dir.path().string()}, {"filename", "../x.md"}, {"body", ""}});
    EXPECT_FALSE(bad.first);
    // A bad name passes extraction and comes back with the command's own error text.
    EXPECT_EQ(bad.second, "Invalid input: bad filename: ../x.md");
}

}  // namespace
