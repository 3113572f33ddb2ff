// Draft notes on real project folders: where a note's key puts it, the round trip of its
// text, the guard that keeps notes inside the drafts folder, and the four commands called
// by name as the front end calls them.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <sys/stat.h>

#include "commands/draft.h"
#include "invoke_by_name.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace draft = quillory_lib::commands::draft;
using quillory_lib::AppError;
using quillory_test::TempDir;

// Each row pairs a project folder and a file with the key its note is stored under. Every
// separator in the project-relative part becomes "__", so "a//b.md" gives "a____b.md" because both
// slashes count. The project prefix itself is matched component by component and case-sensitively.
// A file outside the project falls back to its last component, and the project folder itself gives
// the empty key. A path with no usable last component gives "unknown". The stray byte 0xFF comes
// back as EF BF BD, the UTF-8 form of U+FFFD.
TEST(DraftNoteKey, FollowsThePathRelativeToTheProject) {
    struct Case {
        std::string name, project, file, key;
    };
    const std::vector<Case> cases = {
        {"file at the top", "/home/u/Book", "/home/u/Book/ch1.md", "ch1.md"},
        {"nested path becomes one flat name", "/home/u/Book", "/home/u/Book/part 1/ch1.md", "part 1__ch1.md"},
        {"a file named like a flattened path shares its note", "/home/u/Book", "/home/u/Book/part 1__ch1.md", "part 1__ch1.md"},
        {"repeated separators and dot components count for nothing", "/home/u//Book/", "/home/u/./Book//ch1.md", "ch1.md"},
        {"separators inside the relative part are kept as written", "/home/u/Book", "/home/u/Book/a//b.md", "a____b.md"},
        {"trailing separator and dot dropped", "/home/u/Book", "/home/u/Book/sub/./", "sub"},
        {"case is kept and must match", "/home/u/Book", "/home/u/book/sub/Ch1.MD", "Ch1.MD"},
        {"outside file is known by its name", "/home/u/Book", "/tmp/Other/ideas.md", "ideas.md"},
        {"a partial component is not a match", "/home/u/Book", "/home/u/Bookish/x.md", "x.md"},
        {"odd characters stay", "/home/u/Book", "/home/u/Book/第一章 «a»\\b:c*.md", "第一章 «a»\\b:c*.md"},
        {"the recovery copy is a note of its own", "/home/u/Book", "/home/u/Book/ch1.md.~recovery", "ch1.md.~recovery"},
        {"parent components inside the project stay in the flat key", "/home/u/Book", "/home/u/Book/sub/../../x.md", "sub__..__..__x.md"},
        {"a flat key made of parents is one name", "/home/u/Book", "/home/u/Book/sub/../..", "sub__..__.."},
        {"the project folder itself", "/home/u/Book", "/home/u/Book", ""},
        {"empty path", "/home/u/Book", "", "unknown"},
        {"bare root", "/home/u/Book", "/", "unknown"},
        {"outside path ending in ..", "/home/u/Book", "/tmp/a/..", "unknown"},
        {"invalid UTF-8 replaced", "/home/u/Book", "/home/u/Book/a\xff.md", "a\xEF\xBF\xBD.md"},
    };
    for (const auto& c : cases) EXPECT_EQ(draft::draft_note_key(c.project, c.file), c.key) << c.name;
}

// draft_note_path puts the key plus ".draft.md" under "<project>/.quillory/drafts". The empty key
// of the project folder still lands inside that folder as ".draft.md", so it is accepted. A
// refusal carries the whole file path exactly as given.
TEST(DraftNotePath, LiesInTheDraftsFolderOrIsRefused) {
    EXPECT_EQ(draft::draft_note_path("/home/u/Book", "/home/u/Book/part 1/ch1.md").value(),
              "/home/u/Book/.quillory/drafts/part 1__ch1.md.draft.md");
    EXPECT_EQ(draft::draft_note_path("/home/u/Book", "/home/u/Book").value(), "/home/u/Book/.quillory/drafts/.draft.md");
    // A key naming the parent, or cut short by a NUL byte, could lead out of the folder.
    for (const std::string& file : {std::string("/home/u/Book/.."), std::string("/home/u/Book/./../"), std::string("/home/u/Book/a\0b", 16)}) {
        const auto refused = draft::draft_note_path("/home/u/Book", file);
        ASSERT_FALSE(refused) << file;
        EXPECT_EQ(refused.error(), AppError::path_not_allowed(file));
        EXPECT_EQ(refused.error().to_string(), "Path not allowed: " + file);
    }
}

TEST(DraftNotes, RoundTripOnDisk) {
    TempDir dir;
    const std::string project = (dir / "Book").string();
    const std::string file = project + "/part 1/ch1.md";
    const fs::path note = dir / "Book/.quillory/drafts/part 1__ch1.md.draft.md";

    // Never written: nothing to read, nothing there, and deleting is no error.
    EXPECT_EQ(draft::read_draft_note(project, file).value(), std::nullopt);
    EXPECT_FALSE(draft::has_draft_note(project, file).value());
    EXPECT_TRUE(draft::delete_draft_note(project, file));
    EXPECT_FALSE(fs::exists(dir / "Book")) << "reading and deleting create nothing";

    // The first write makes the project's metadata folder and the drafts folder.
    const std::string text = "plans\r\n第二行\n";
    ASSERT_TRUE(draft::write_draft_note(project, file, text));
    // The file on disk must hold the text byte for byte, so the CRLF and the multibyte line must
    // survive with no newline translation or re-encoding.
    EXPECT_EQ(quillory_test::read_file(note), text);
    EXPECT_EQ(draft::read_draft_note(project, file).value(), text);
    EXPECT_TRUE(draft::has_draft_note(project, file).value());
    // After a successful write only the note may remain; no sibling named after it with the
    // ".quillory-tmp" suffix may be left behind.
    EXPECT_FALSE(fs::exists(note.string() + ".quillory-tmp"));

    // The second text is shorter than the first, so a write that kept old bytes past the new end
    // would fail the read below.
    ASSERT_TRUE(draft::write_draft_note(project, file, "shorter"));
    EXPECT_EQ(draft::read_draft_note(project, file).value(), "shorter");

    // An empty note still exists.
    ASSERT_TRUE(draft::write_draft_note(project, file, ""));
    EXPECT_EQ(draft::read_draft_note(project, file).value(), std::optional<std::string>(""));
    EXPECT_TRUE(draft::has_draft_note(project, file).value());

    // The recovery copy and the note are two files.
    ASSERT_TRUE(draft::write_draft_note(project, file + ".~recovery", "unsaved"));
    // The recovery path has its own key, "part 1__ch1.md.~recovery", so writing it must leave the
    // empty note unchanged.
    EXPECT_EQ(draft::read_draft_note(project, file).value(), "");

    ASSERT_TRUE(draft::delete_draft_note(project, file));
    EXPECT_FALSE(fs::exists(note));
    EXPECT_FALSE(draft::has_draft_note(project, file).value());
    EXPECT_TRUE(fs::exists(dir / "Book/.quillory/drafts/part 1__ch1.md.~recovery.draft.md"));
    EXPECT_TRUE(fs::is_directory(dir / "Book/.quillory/drafts")) << "the folder stays when emptied";
}

TEST(DraftNotes, FailuresAreIoErrorsAndMissingNotesAreNot) {
    TempDir dir;
    const std::string project = dir.path().string();
    const std::string file = project + "/ch1.md";
    const fs::path note = dir / ".quillory/drafts/ch1.md.draft.md";

    // Bytes that are not UTF-8: the note exists but cannot be read as text.
    quillory_test::write_file(note, "ok \xff\xfe");
    // has_draft_note reports presence regardless of content: it is true here for undecodable bytes
    // and below for a directory.
    EXPECT_TRUE(draft::has_draft_note(project, file).value());
    const auto unreadable = draft::read_draft_note(project, file);
    ASSERT_FALSE(unreadable);
    // Reading decodes the note as UTF-8 and fails with an Io error rather than replacing the bad
    // bytes, unlike the key computation.
    EXPECT_EQ(unreadable.error().to_string(), "IO error: stream did not contain valid UTF-8");

    // A folder where the note would be: present, and neither read nor removed.
    fs::remove(note);
    // A directory now occupies the note's exact path, so both delete and write meet something that
    // is not a regular file, and the failed delete must leave it standing.
    fs::create_directories(note);
    EXPECT_TRUE(draft::has_draft_note(project, file).value());
    const auto removed = draft::delete_draft_note(project, file);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind, AppError::Kind::Io);
    EXPECT_TRUE(fs::is_directory(note));
    EXPECT_FALSE(draft::write_draft_note(project, file, "x"));

    // A file where the drafts folder should be.
    TempDir other;
    // A regular file named .quillory keeps the drafts folder from being created, and the write
    // reports this as an Io error.
    quillory_test::write_file(other / ".quillory", "not a folder");
    const auto blocked = draft::write_draft_note(other.path().string(), other.path().string() + "/a.md", "x");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind, AppError::Kind::Io);

    // A refused key touches nothing.
    TempDir guarded;
    // The file path "<project>/.." is refused before any folder is made, so no .quillory appears
    // in the fresh directory.
    const auto refused = draft::write_draft_note(guarded.path().string(), guarded.path().string() + "/..", "x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, AppError::Kind::PathNotAllowed);
    EXPECT_FALSE(fs::exists(guarded / ".quillory"));
}

// The note path is a symbolic link to a file outside the drafts folder with mode 0600. A write
// must keep the link, put the new text into its target, and keep the target's owner-only read and
// write bits.
TEST(DraftNotes, WritesKeepALinkedNoteAndItsMode) {
    TempDir dir;
    const std::string project = dir.path().string();
    const fs::path real = dir / "elsewhere.md";
    quillory_test::write_file(real, "old");
    ::chmod(real.c_str(), 0600);
    fs::create_directories(dir / ".quillory/drafts");
    fs::create_symlink(real, dir / ".quillory/drafts/ch1.md.draft.md");

    ASSERT_TRUE(draft::write_draft_note(project, project + "/ch1.md", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / ".quillory/drafts/ch1.md.draft.md"));
    EXPECT_EQ(quillory_test::read_file(real), "new");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(DraftNotes, OverlappingWritesOfOneNoteNeverMix) {
    // The pane's recovery writer and the draft panel do not wait for each other.
    TempDir dir;
    const std::string project = dir.path().string();
    const std::string file = project + "/ch1.md";
    // The two texts differ in both length and letter, so any interleaving or truncation yields a
    // note equal to neither.
    const std::string a(256 * 1024, 'a'), b(128 * 1024, 'b');
    std::vector<std::thread> writers;
    for (const std::string* text : {&a, &b}) {
        // The text pointer is captured by value because the loop variable ends with each
        // iteration. project and file are taken by reference, which holds because both threads are
        // joined before those locals go out of scope.
        writers.emplace_back([&, text] {
            for (int i = 0; i < 40; ++i) EXPECT_TRUE(draft::write_draft_note(project, file, *text));
        });
    }
    for (auto& w : writers) w.join();
    // value_or("") turns a missing note into an empty string, which matches neither text and so
    // also fails.
    const std::string note = draft::read_draft_note(project, file).value().value_or("");
    EXPECT_TRUE(note == a || note == b) << "a note of " << note.size() << " bytes";
    // Exactly one directory entry must be left, the note, with no temporary file from either
    // writer.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / ".quillory/drafts"), fs::directory_iterator()), 1);
}

// invoke_by_name returns a pair of a success flag and the JSON answer. Arguments use the wire
// names projectDir, filePath and content.
TEST(DraftNotesByName, WireKeysAndAnswers) {
    using quillory_test::invoke_by_name;
    TempDir dir;
    const std::string project = dir.path().string();
    const nlohmann::json key = {{"projectDir", project}, {"filePath", project + "/ch1.md"}};

    // Before any write, has answers false, read answers null for the missing note, and delete
    // answers null without error.
    EXPECT_EQ(invoke_by_name("has_draft_note", key), std::pair(true, nlohmann::ordered_json(false)));
    EXPECT_EQ(invoke_by_name("read_draft_note", key), std::pair(true, nlohmann::ordered_json(nullptr)));
    EXPECT_EQ(invoke_by_name("delete_draft_note", key), std::pair(true, nlohmann::ordered_json(nullptr)));

    nlohmann::json write = key;
    write["content"] = "idea";
    EXPECT_EQ(invoke_by_name("write_draft_note", write), std::pair(true, nlohmann::ordered_json(nullptr)));
    EXPECT_EQ(invoke_by_name("has_draft_note", key), std::pair(true, nlohmann::ordered_json(true)));
    EXPECT_EQ(invoke_by_name("read_draft_note", key), std::pair(true, nlohmann::ordered_json("idea")));
    EXPECT_EQ(invoke_by_name("delete_draft_note", key), std::pair(true, nlohmann::ordered_json(nullptr)));
    EXPECT_FALSE(fs::exists(dir / ".quillory/drafts/ch1.md.draft.md"));

    // A refused key comes back as a failed call whose answer is the error's display string.
    const auto refused = invoke_by_name("read_draft_note", {{"projectDir", project}, {"filePath", project + "/.."}});
    EXPECT_EQ(refused, std::pair(false, nlohmann::ordered_json("Path not allowed: " + project + "/..")));
    // The content is required for a write.
    EXPECT_FALSE(invoke_by_name("write_draft_note", key).first);
}

}  // namespace
