// The large-document commands on real files in a temporary folder: line ranges, edits and
// line offsets with their clamping, loading errors at the UTF-8 decode window, saves that
// keep bytes, links and modes, overlapping saves, and reopening a document with edits.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <fmt/format.h>

#include "framework/logging.h"
#include "services/rope_document.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace rd = quillory_lib::services::rope_document;
namespace logging = quillory_lib::logging;
using quillory_test::read_file;
using quillory_test::TempDir;
using quillory_test::write_file;

// Guards g_lines, because capture can be called from the saver threads of the overlapping-save
// test as well as from the main thread.
std::mutex g_log_mutex;
// Every captured log line in arrival order; SetUp empties it, so a test only sees lines logged
// after it started.
std::vector<std::string> g_lines;
// Sink handed to the logger; it copies each line into g_lines so the text can still be read after
// the logging call returns.
void capture(std::string_view line) {
    std::lock_guard lock(g_log_mutex);
    g_lines.emplace_back(line);
}

// The service's log lines at `level`, messages only.
std::vector<std::string> logged(std::string_view level) {
    // A service line carries the level and the service's target between spaces and before a colon,
    // so with level "WARN" the needle is " WARN " then kLogTarget then ": ", and the message is
    // everything after it.
    const std::string needle = fmt::format(" {} {}: ", level, rd::kLogTarget);
    std::lock_guard lock(g_log_mutex);
    std::vector<std::string> out;
    // Lines of other levels or targets lack the needle and are skipped; find takes the first
    // occurrence in a line.
    for (const auto& l : g_lines)
        if (const auto at = l.find(needle); at != std::string::npos) out.push_back(l.substr(at + needle.size()));
    return out;
}

// Fixture giving each test its own temporary folder and a fresh document state, so documents
// opened in one test never appear in another.
class RopeDocuments : public ::testing::Test {
protected:
    TempDir dir;
    rd::RopeDocumentState state;

    // The capture is cleared before the logger is installed again, so no line from an earlier test
    // is counted by logged().
    void SetUp() override {
        {
            std::lock_guard lock(g_log_mutex);
            g_lines.clear();
        }
        // The filter lets quillory lines from debug upward reach capture, which covers the INFO
        // and WARN messages the tests look for.
        logging::install_for_test(*logging::parse_filter("quillory=debug"), false, capture);
    }

    // Writes the content under the temporary folder and returns the full path, which the tests
    // then use as the document id.
    std::string file(const std::string& name, const std::string& content) {
        write_file(dir / name, content);
        return (dir / name).string();
    }
    // On failure the error text is printed with the test failure and an empty meta is returned, so
    // later comparisons fail instead of throwing.
    rd::RopeDocumentMeta open(const std::string& path) {
        auto meta = rd::rope_open(path, state);
        EXPECT_TRUE(meta.has_value()) << (meta ? "" : meta.error().to_string());
        return meta.value_or(rd::RopeDocumentMeta{});
    }
    // UINT64_MAX as the end is clamped to the last line, so this returns the whole text; value()
    // throws if the id is not open.
    std::string text(const std::string& id) { return rd::rope_get_lines(id, 0, UINT64_MAX, state).value().text; }
    // at() throws for an id that was never opened or has been closed.
    const rd::RopeDocument& doc(const std::string& id) { return state.documents.at(id); }
    // Success returns "opened" so that a comparison with an expected error message shows the
    // difference.
    std::string open_error(const std::string& path) {
        auto meta = rd::rope_open(path, state);
        return meta ? "opened" : meta.error().to_string();
    }
};

TEST_F(RopeDocuments, GetLinesClampsTheRange) {
    // The requested start and end, then the text and the clamped line range that come back.
    struct Case {
        uint64_t start, end;
        std::string text;
        uint64_t start_line, end_line;
    };
    // Two lines a and b, each ended by LF: three lines, the last one empty.
    const std::string id = file("ab.txt", "a\nb\n");
    EXPECT_EQ(open(id).total_lines, 3u);
    for (const Case& c : std::vector<Case>{{0, 2, "a\nb\n", 0, 2},
                                           {0, 1, "a\n", 0, 1},
                                           {1, 100, "b\n", 1, 3},
                                           {7, 3, "", 2, 3},
                                           {2, 2, "", 2, 2},
                                           {5, 1, "", 2, 2},
                                           {0, 0, "", 0, 0},
                                           {1, 2, "b\n", 1, 2}}) {
        const auto got = rd::rope_get_lines(id, c.start, c.end, state);
        ASSERT_TRUE(got.has_value());
        // The fourth field is the document's total line count, 3 in every case.
        EXPECT_EQ(*got, (rd::ViewportContent{c.text, c.start_line, c.end_line, 3})) << c.start << ".." << c.end;
    }

    // Past the end of a three-line text without a final break: the last line to the end.
    const std::string xyz = file("xyz.txt", "x\ny\nz");
    open(xyz);
    EXPECT_EQ(rd::rope_get_lines(xyz, 5, 10, state).value(), (rd::ViewportContent{"z", 2, 3, 3}));

    const std::string empty = file("empty.txt", "");
    // An empty file is still one empty line, of zero bytes.
    EXPECT_EQ(open(empty), (rd::RopeDocumentMeta{empty, 1, 0}));
    EXPECT_EQ(rd::rope_get_lines(empty, 0, 1, state).value(), (rd::ViewportContent{"", 0, 1, 1}));
    EXPECT_EQ(rd::rope_line_to_char(empty, 4, state).value(), 0u);
}

TEST_F(RopeDocuments, EveryLineBreakKindStartsALine) {
    struct Case {
        std::string text;
        std::vector<uint64_t> starts;  // the first character of each line
    };
    const std::vector<Case> cases = {
        {"a\nb", {0, 2}},          {"a\r\nb", {0, 3}},         {"a\rb", {0, 2}},         {"a\vb", {0, 2}},
        {"a\fb", {0, 2}},          {"a\u0085b", {0, 2}},       {"a\u2028b", {0, 2}},     {"a\u2029b", {0, 2}},
        {"a\n", {0, 2}},           {"\r\n\r\n", {0, 2, 4}},    {"\n\r", {0, 1, 2}},      {"\r\r\n\n", {0, 1, 3, 4}},
        {"😀\n中\r\né", {0, 2, 5}}, {"tab\tis no break", {0}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Each case gets its own file, since documents are keyed by their path.
        const std::string id = file(fmt::format("case{}.txt", i), c.text);
        EXPECT_EQ(open(id).total_lines, c.starts.size()) << i;
        for (size_t line = 0; line < c.starts.size(); ++line)
            EXPECT_EQ(rd::rope_line_to_char(id, line, state).value(), c.starts[line]) << i << " line " << line;
        // A line past the end answers the start of the last line.
        EXPECT_EQ(rd::rope_line_to_char(id, 1000, state).value(), c.starts.back()) << i;
    }
}

TEST_F(RopeDocuments, ApplyEditClampsOffsetsCountedInCharacters) {
    struct Case {
        std::string before;
        uint64_t from, to;
        std::string insert, after;
        uint64_t lines;
    };
    // In the first case both offsets clamp to the length 5, so X is appended; in the emoji case
    // range 1..2 removes one character of four bytes.
    const std::vector<Case> cases = {
        {"hello", 10, 20, "X", "helloX", 1},
        {"hello", 3, 1, "X", "helXlo", 1},  // reversed: nothing removed, inserted at the smaller bound
        {"hello", 0, 5, "", "", 1},
        {"hello", 2, 2, "", "hello", 1},
        {"hello", 1, 4, "\n", "h\no", 2},
        {"hello", 5, 5, "\r\n", "hello\r\n", 2},
        {"a😀b中c", 1, 2, "", "ab中c", 1},  // one character of four bytes
        {"a😀b中c", 3, 4, "\u2028", "a😀b\u2028c", 2},
        {"x\ry", 1, 1, "", "x\ry", 2},
        {"x\ry", 2, 2, "\n", "x\r\ny", 2},  // LF after CR joins the break
        {"x\r\ny", 2, 2, "-", "x\r-\ny", 3},  // and parting it adds a line
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string id = file(fmt::format("edit{}.txt", i), c.before);
        open(id);
        // A freshly opened document is clean; the edit below is its first.
        EXPECT_FALSE(doc(id).dirty);
        // rope_apply_edit answers the new total line count.
        EXPECT_EQ(rd::rope_apply_edit(id, c.from, c.to, c.insert, state).value(), c.lines) << i;
        EXPECT_EQ(text(id), c.after) << i;
        // Every edit marks the document, even one that changed nothing.
        EXPECT_TRUE(doc(id).dirty) << i;
        EXPECT_EQ(doc(id).edit_count, 1u) << i;
    }
}

TEST_F(RopeDocuments, UnknownDocumentsAreErrorsExceptForClose) {
    const std::string expected = "Rope document not found: /no/such";
    EXPECT_EQ(rd::rope_get_lines("/no/such", 0, 1, state).error().to_string(), expected);
    EXPECT_EQ(rd::rope_apply_edit("/no/such", 0, 0, "x", state).error().to_string(), expected);
    EXPECT_EQ(rd::rope_line_to_char("/no/such", 0, state).error().to_string(), expected);
    EXPECT_EQ(rd::rope_save("/no/such", state).error().to_string(), expected);
    // Closing an unknown id succeeds, so a close on a document already closed does not fail.
    EXPECT_TRUE(rd::rope_close("/no/such", state).has_value());

    const std::string id = file("open.txt", "text");
    open(id);
    EXPECT_TRUE(rd::rope_close(id, state).has_value());
    // After a close the document is gone from the state, and commands give the same not-found
    // message.
    EXPECT_EQ(rd::rope_get_lines(id, 0, 1, state).error().to_string(), "Rope document not found: " + id);
}

TEST_F(RopeDocuments, OpenFailuresLeaveTheOpenDocumentAlone) {
    // A missing file fails with the plain IO error, while a folder opens but fails while loading,
    // with the "Failed to load rope" prefix.
    EXPECT_EQ(open_error((dir / "missing.txt").string()), "IO error: No such file or directory (os error 2)");
    fs::create_directories(dir / "folder");
    EXPECT_EQ(open_error((dir / "folder").string()), "Failed to load rope: Is a directory (os error 21)");

    const std::string id = file("doc.txt", "first\n");
    open(id);
    // The file changes on disk after the first open; the failed reopen must keep the loaded text
    // and the single entry.
    write_file(id, "bad \xFF byte");
    EXPECT_EQ(open_error(id), "Failed to load rope: stream contained invalid UTF-8");
    EXPECT_EQ(text(id), "first\n");
    EXPECT_EQ(state.documents.size(), 1u);
}

// Undecodable bytes are told apart from a cut-off character by whether 1968 bytes from
// the first bad one are there; leaves of 8192 bytes put some cases on a leaf's edge.
TEST_F(RopeDocuments, InvalidUtf8ReasonDependsOnTheDecodeWindow) {
    const std::string did_not = "Failed to load rope: stream did not contain valid UTF-8";
    const std::string contained = "Failed to load rope: stream contained invalid UTF-8";
    struct Case {
        size_t before;    // valid bytes ahead of the bad ones
        std::string bad;  // the first bytes that do not decode
        size_t after;     // ASCII bytes after them
        std::string error;
    };
    // Counting from the first bad byte: {0,"\xFF",1967} has 1 + 1967 = 1968 bytes and gives
    // did_not, one byte fewer gives contained; {8190,"\xE4\xB8",1966} has 2 + 1966 = 1968, and
    // {100,"\xE2\x82",0} has only 2.
    const std::vector<Case> cases = {
        {0, "\xFF", 1967, did_not},         {0, "\xFF", 1966, contained},
        {5, "\x80", 1967, did_not},         {8191, "\xFF", 1967, did_not},
        {8191, "\xFF", 1966, contained},    {8192, "\xFF", 1967, did_not},
        {8190, "\xE4\xB8", 1966, did_not},  {8190, "\xE4\xB8", 1965, contained},
        {20000, "\xC0\xAF", 1966, did_not}, {100, "\xE2\x82", 0, contained},
        {8191, "\xF0\x9F\x98", 0, contained},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string path = file(fmt::format("bad{}.txt", i), std::string(c.before, 'a') + c.bad + std::string(c.after, 'z'));
        EXPECT_EQ(open_error(path), c.error) << i;
    }
    // No failed open adds a document.
    EXPECT_TRUE(state.documents.empty());

    // A character cut by a leaf's end is carried into the next leaf.
    const std::string across = std::string(8191, 'a') + "中" + std::string(9000, 'b') + "😀\n";
    const std::string id = file("across.txt", across);
    EXPECT_EQ(open(id), (rd::RopeDocumentMeta{id, 2, across.size()}));
    EXPECT_EQ(text(id), across);
    EXPECT_EQ(rd::rope_line_to_char(id, 1, state).value(), 8191u + 1 + 9000 + 1 + 1);
}

TEST_F(RopeDocuments, SaveWritesTheTextByteForByteWithBomAndCrLf) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string original = bom + "# Title\r\n\r\nfirst line\r\nsecond 中文\r\n";
    const std::string id = file("bom.md", original);
    // Four CR LF breaks give five lines, the last empty; the size is in bytes and includes the
    // BOM.
    EXPECT_EQ(open(id), (rd::RopeDocumentMeta{id, 5, original.size()}));
    EXPECT_EQ(rd::rope_get_lines(id, 0, 1, state).value().text, "\uFEFF# Title\r\n");

    // Unedited: the same bytes, and no temporary file left behind.
    ASSERT_TRUE(rd::rope_save(id, state).has_value());
    EXPECT_EQ(read_file(id), original);
    EXPECT_FALSE(fs::exists(id + ".quillory-tmp"));

    const uint64_t third = rd::rope_line_to_char(id, 2, state).value();
    EXPECT_EQ(third, 12u);  // U+FEFF counts as a character
    rd::rope_apply_edit(id, third, third, "inserted\r\n", state).value();
    const uint64_t last = rd::rope_line_to_char(id, 4, state).value();
    rd::rope_apply_edit(id, last + 7, last + 9, "漢字", state).value();
    ASSERT_TRUE(rd::rope_save(id, state).has_value());
    EXPECT_EQ(read_file(id), bom + "# Title\r\n\r\ninserted\r\nfirst line\r\nsecond 漢字\r\n");
    EXPECT_FALSE(doc(id).dirty);
    EXPECT_FALSE(fs::exists(id + ".quillory-tmp"));

    // The save's two lines; LF-counted lines can differ from the rope's.
    const std::string mixed = file("mixed.txt", "a\rb\n");
    open(mixed);
    ASSERT_TRUE(rd::rope_save(mixed, state).has_value());
    const auto info = logged("INFO");
    ASSERT_GE(info.size(), 2u);
    // The last two INFO messages are the save's start and end lines, in that order.
    EXPECT_EQ(info[info.size() - 2], fmt::format("[rope_save] file={}, rope_lines=3, text_bytes=4, text_lines=1", mixed));
    EXPECT_EQ(info.back(), fmt::format("[rope_save] DONE: wrote 4 bytes, 3 lines to {}", mixed));
}

TEST_F(RopeDocuments, SaveThroughALinkKeepsTheLinkAndTheMode) {
    const std::string real = file("chapters/real.md", "one\ntwo\n");
    // A non-default mode, so a save that replaced the file without keeping the mode would show.
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    fs::create_symlink("chapters/real.md", dir / "link.md");
    const std::string id = (dir / "link.md").string();
    open(id);
    // Characters 4..7 are "two", just after "one\n"; they become "2".
    rd::rope_apply_edit(id, 4, 7, "2", state).value();
    ASSERT_TRUE(rd::rope_save(id, state).has_value());
    EXPECT_TRUE(fs::is_symlink(dir / "link.md"));
    // The link keeps its relative target, and the edit lands in the file it points to.
    EXPECT_EQ(fs::read_symlink(dir / "link.md"), "chapters/real.md");
    EXPECT_EQ(read_file(real), "one\n2\n");
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(fs::exists(real + ".quillory-tmp"));
    EXPECT_FALSE(fs::exists(id + ".quillory-tmp"));
}

TEST_F(RopeDocuments, FailedSaveKeepsTheEditsUnsaved) {
    const std::string id = file("gone/doc.txt", "text\n");
    open(id);
    rd::rope_apply_edit(id, 0, 0, "new ", state).value();
    // Removing the folder makes the save's write fail.
    fs::remove_all(dir / "gone");
    EXPECT_EQ(rd::rope_save(id, state).error().to_string(), "IO error: No such file or directory (os error 2)");
    // A failed save leaves the document dirty, so its edits are not reported as saved.
    EXPECT_TRUE(doc(id).dirty);
    fs::create_directories(dir / "gone");
    ASSERT_TRUE(rd::rope_save(id, state).has_value());
    EXPECT_EQ(read_file(id), "new text\n");
    EXPECT_FALSE(doc(id).dirty);
}

// Saves started while others run and while edits come in: each save writes one whole
// text, and a document that says it is saved has its text on disk.
TEST_F(RopeDocuments, OverlappingSavesLeaveTheNewestTextOnDisk) {
    std::string original;
    for (int i = 0; i < 40000; ++i) original += fmt::format("line {} of the chapter, 中文\r\n", i);
    const std::string id = file("big.md", original);
    open(id);
    for (int round = 0; round < 8; ++round) {
        std::vector<std::thread> savers;
        // Each thread writes only its own slot, and the slots are read only after every join.
        std::vector<int> failures(4, 0);
        for (int t = 0; t < 4; ++t)
            savers.emplace_back([&, t] { failures[t] = rd::rope_save(id, state).has_value() ? 0 : 1; });
        // Three one-byte inserts at characters 1000*(round+1) to 1000*(round+1)+2, all inside the
        // text, while the four saves run.
        for (int e = 0; e < 3; ++e) rd::rope_apply_edit(id, 1000 * (round + 1) + e, 1000 * (round + 1) + e, "+", state).value();
        for (auto& t : savers) t.join();
        EXPECT_EQ(std::count(failures.begin(), failures.end(), 1), 0);
        const std::string on_disk = read_file(id);
        // dirty and the rope are read under state.mutex; the guard lasts to the end of this
        // round's body.
        std::lock_guard lock(state.mutex);
        // Only a clean document promises its text is on disk; while dirty, an edit may be newer
        // than any finished save.
        if (!doc(id).dirty) {
            EXPECT_EQ(on_disk, doc(id).rope.to_string()) << round;
        }
    }
    ASSERT_TRUE(rd::rope_save(id, state).has_value());
    EXPECT_FALSE(doc(id).dirty);
    EXPECT_EQ(read_file(id), text(id));
    // Eight rounds of three one-byte "+" inserts add 24 bytes.
    EXPECT_EQ(read_file(id).size(), original.size() + 24);
    EXPECT_FALSE(fs::exists(id + ".quillory-tmp"));
}

TEST_F(RopeDocuments, ReopeningADocumentWithUnsavedEditsKeepsThem) {
    const std::string id = file("draft.md", "disk text\n");
    open(id);
    rd::rope_apply_edit(id, 0, 4, "edited", state).value();
    // The disk changes after the edit; reopening must not pick up this text.
    write_file(id, "changed on disk meanwhile\n");

    // The meta describes the kept text "edited text\n": 2 lines, 12 bytes.
    EXPECT_EQ(open(id), (rd::RopeDocumentMeta{id, 2, 12}));
    EXPECT_EQ(text(id), "edited text\n");
    EXPECT_TRUE(doc(id).dirty);
    const auto warnings = logged("WARN");
    // SetUp cleared the capture, so this reopen's warning is the only one.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], fmt::format("[rope_open] file={} has unsaved edits; kept them instead of loading the file again", id));

    // Once saved, opening reads the file again; so does opening after a close.
    ASSERT_TRUE(rd::rope_save(id, state).has_value());
    write_file(id, "second disk text\n");
    // The save left the document clean, so this open reads the file again.
    open(id);
    EXPECT_EQ(text(id), "second disk text\n");
    rd::rope_apply_edit(id, 0, 0, "x", state).value();
    // Closing drops the unsaved "x", so the next open reads the disk text and is clean.
    rd::rope_close(id, state).value();
    open(id);
    EXPECT_EQ(text(id), "second disk text\n");
    EXPECT_FALSE(doc(id).dirty);
}

TEST_F(RopeDocuments, DocumentsAreKeyedByThePathTextAsGiven) {
    const std::string id = file("same.md", "same\n");
    // The "." makes a different path text for the same file, so it opens as a second document
    // whose edits leave the first alone.
    const std::string other_spelling = (dir / "." / "same.md").string();
    open(id);
    EXPECT_EQ(open(other_spelling).file_id, other_spelling);
    EXPECT_EQ(state.documents.size(), 2u);
    rd::rope_apply_edit(other_spelling, 0, 0, "other ", state).value();
    EXPECT_EQ(text(id), "same\n");
    EXPECT_EQ(text(other_spelling), "other same\n");
    EXPECT_EQ(doc(other_spelling).path, other_spelling);
}

}  // namespace
