/*
 * Checks that the file commands read text in a file's own encoding and write it back in that
 * encoding. read_file decodes the bytes, stores any detected non-UTF-8 encoding in an
 * EncodingState under a key shared by every spelling of the path, and logs what it found.
 * get_file_encoding reports that record and write_file re-encodes to it, so a read must come first
 * for a save to keep a file's encoding. Expectations come from fixture triples: .in bytes, .txt
 * decoded text and .out bytes after an appended edit. LogCapture routes the logger into g_lines so
 * tests can assert exact log lines.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>

#include "commands/file/file.h"
#include "framework/logging.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace quillory_lib;
using namespace quillory_lib::commands::file;
using namespace std::string_literals;
using quillory_test::read_file;
using quillory_test::TempDir;
using quillory_test::write_file;

namespace {

// Filled by capture with every line the installed logger passes on, and cleared each time a
// LogCapture is made.
std::vector<std::string> g_lines;
void capture(std::string_view line) { g_lines.emplace_back(line); }

// Collects the file commands' log lines for one test.
struct LogCapture {
    LogCapture() {
        g_lines.clear();
        // Installs capture as the sink, with a filter that lets quillory's debug level and above
        // through.
        logging::install_for_test(*logging::parse_filter("quillory=debug"), false, capture);
    }
    // The lines at `level` whose message begins with `message`.
    std::vector<std::string> find(std::string_view level, std::string_view message) const {
        std::vector<std::string> out;
        // Matches a level, the commands::file target and a message prefix anywhere in a line. An
        // empty message matches every line at that level.
        const std::string needle = fmt::format(" {} quillory_lib::commands::file: {}", level, message);
        for (const auto& l : g_lines)
            if (l.find(needle) != std::string::npos) out.push_back(l);
        return out;
    }
};

// Resolved from this source file's location, so fixtures are found whatever the working folder is.
const fs::path kFixtures = fs::path(__FILE__).parent_path() / "fixtures" / "encodings";

struct FixtureCase {
    std::string name;
    std::string encoding;  // what get_file_encoding answers after the read
    std::string edit;      // appended before the save; the same line as in make_fixtures.py
};

class EncodingFixtures : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(EncodingFixtures, ReadEditAndWriteBackInTheFilesEncoding) {
    const auto& c = GetParam();
    TempDir dir;
    const fs::path file = dir / (c.name + ".md");
    // Works on a copy in a temp folder, so the save never touches the fixture.
    fs::copy_file(kFixtures / (c.name + ".in"), file);
    EncodingState state;

    const auto text = commands::file::read_file(state, file.string());
    ASSERT_TRUE(text) << text.error().to_string();
    EXPECT_EQ(*text, read_file(kFixtures / (c.name + ".txt")));
    // A UTF-8 file with a byte order mark is reported as plain UTF-8.
    EXPECT_EQ(*get_file_encoding(state, file.string()), c.encoding);

    // The edited text must come out byte-equal to the .out fixture.
    ASSERT_TRUE(write_file(state, file.string(), *text + c.edit));
    EXPECT_EQ(read_file(file), read_file(kFixtures / (c.name + ".out"))) << c.name;
    // The save's temporary file, named path plus .quillory-tmp, must not remain afterwards.
    EXPECT_FALSE(fs::exists(file.string() + ".quillory-tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, EncodingFixtures,
    ::testing::Values(FixtureCase{"utf8", "UTF-8", "Edited: ünïcode ✓\n"},
                      FixtureCase{"utf8-bom", "UTF-8", "Edited: ünïcode ✓\n"},
                      FixtureCase{"utf16le-bom-odd", "UTF-16LE", "Edited: 編集 🙂\n"},
                      FixtureCase{"utf16be-bom", "UTF-16BE", "Edited: 編集 🙂\n"},
                      FixtureCase{"utf16be-bom-odd", "UTF-16BE", "追記：ここに一行。\n"},
                      FixtureCase{"shift_jis", "Shift_JIS", "追記：ここに一行。🙂\n"},
                      FixtureCase{"gbk", "GBK", "修改：新增一段。🙂\n"},
                      FixtureCase{"big5", "Big5", "補充：新的一行。🙂\n"},
                      FixtureCase{"euc-kr", "EUC-KR", "추가: 새 문장. 🙂\n"},
                      FixtureCase{"windows-1252", "windows-1252", "Ajouté : « ça va » 🙂\n"}),
    [](const auto& info) {
        // Test names allow only letters, digits and underscores, so utf16le-bom-odd becomes
        // utf16le_bom_odd.
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(DecodeBytes, ByteOrderMarksAndEdges) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
        std::optional<std::string> encoding;
    };
    // A UTF-8 mark is stripped but gives no encoding; UTF-16 marks name theirs. Only the first
    // mark is removed, and a stray byte after it becomes U+FFFD.
    const Case cases[] = {
        {"empty", "", "", std::nullopt},
        {"UTF-8 mark only", "\xEF\xBB\xBF", "", std::nullopt},
        {"UTF-16BE mark only", "\xFE\xFF", "", "UTF-16BE"},
        {"UTF-16LE mark only", "\xFF\xFE", "", "UTF-16LE"},
        {"FF FE 00 00 is UTF-16LE", "\xFF\xFE\0\0"s, "\0"s, "UTF-16LE"},
        {"mark, then a second U+FEFF stays", "\xEF\xBB\xBF\xEF\xBB\xBF" "a", "\uFEFF" "a", std::nullopt},
        {"UTF-8 mark with a stray byte", "\xEF\xBB\xBF" "a\xFF" "b", "a\uFFFDb", std::nullopt},
        {"CRLF and NUL kept", "a\r\n\0b"s, "a\r\n\0b"s, std::nullopt},
    };
    // Capture starts before the loop, so any detector log line would land in g_lines.
    LogCapture log;
    for (const auto& c : cases) {
        const auto d = decode_bytes(c.bytes);
        EXPECT_EQ(d.text, c.text) << c.what;
        EXPECT_EQ(d.encoding, c.encoding) << c.what;
    }
    // None of these ran the detector.
    EXPECT_TRUE(g_lines.empty());

    // EF BB alone is no mark: it goes to the detector, which still gives text.
    const auto half = decode_bytes("\xEF\xBB");
    // Only non-empty text is pinned for two bytes that start a UTF-8 mark; the detector's choice
    // is not.
    EXPECT_FALSE(half.text.empty());
}

TEST(ReadFile, RecordsDetectedEncodingUnderEverySpellingAndLogs) {
    TempDir dir;
    fs::create_directories(dir / "book");
    const fs::path file = dir / "book" / "ja.md";
    fs::copy_file(kFixtures / "shift_jis.in", file);
    // The record must be found through a symlink, a dot segment and a double slash alike.
    fs::create_symlink(file, dir / "link.md");
    EncodingState state;
    LogCapture log;

    ASSERT_TRUE(commands::file::read_file(state, file.string()));
    // Exactly one line each, and no warning, for a clean detection.
    EXPECT_EQ(log.find("INFO", "Detected non-UTF-8 encoding: Shift_JIS").size(), 1u);
    EXPECT_EQ(log.find("INFO", "Stored encoding Shift_JIS for " + file.string()).size(), 1u);
    EXPECT_TRUE(log.find("WARN", "").empty());
    for (const std::string& spelling :
         {file.string(), (dir / "book" / "." / "ja.md").string(), (dir / "link.md").string(), (dir / "book//ja.md").string()})
        EXPECT_EQ(*get_file_encoding(state, spelling), "Shift_JIS") << spelling;

    // Saved as plain UTF-8 by another program: the next read drops the record.
    write_file(file, "now utf-8 \xC3\xA9");
    // Reading through the link finds plain UTF-8 and removes the record, so the encodings map ends
    // empty.
    EXPECT_EQ(*commands::file::read_file(state, (dir / "link.md").string()), "now utf-8 \xC3\xA9");
    EXPECT_EQ(*get_file_encoding(state, file.string()), "UTF-8");
    EXPECT_TRUE(state.encodings.empty());

    // Never read, or missing: UTF-8.
    EXPECT_EQ(*get_file_encoding(state, (dir / "missing.md").string()), "UTF-8");
}

TEST(ReadFile, DetectionWithReplacementsWarns) {
    TempDir dir;
    // Shift_JIS text with a lead byte cut off at the end.
    std::string bytes = read_file(kFixtures / "shift_jis.in");
    bytes += "\x93";
    write_file(dir / "cut.md", bytes);
    EncodingState state;
    LogCapture log;
    const auto text = commands::file::read_file(state, (dir / "cut.md").string());
    ASSERT_TRUE(text);
    // The unfinished trailing sequence decodes to U+FFFD. The read still succeeds but logs a
    // warning.
    EXPECT_TRUE(text->ends_with("\uFFFD"));
    EXPECT_EQ(log.find("WARN", "Encoding detection chose Shift_JIS but decoding had replacement characters").size(), 1u);
}

TEST(ReadFile, Errors) {
    TempDir dir;
    EncodingState state;
    fs::create_directories(dir / "folder");

    const auto missing = commands::file::read_file(state, (dir / "nope.md").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), "File not found: " + (dir / "nope.md").string());

    const auto folder = commands::file::read_file(state, (dir / "folder").string());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().to_string(), "IO error: Is a directory (os error 21)");

    // Refused before the file system is asked: the missing path is not reported as missing.
    const std::string climbing = (dir / "folder" / ".." / "nope.md").string();
    // A path containing .. is refused as not allowed before existence is checked.
    // get_file_encoding gives the identical error.
    const auto refused = commands::file::read_file(state, climbing);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "Path not allowed: Path traversal not allowed: " + climbing);
    EXPECT_EQ(get_file_encoding(state, climbing).error().to_string(), refused.error().to_string());

    write_file(dir / "a.md", "a");
    // With the state poisoned, all three commands fail with one message. The file and the existing
    // record stay unchanged.
    state.encodings["x"] = "GBK";
    state.poisoned = true;
    const std::string poisoned = "Lock poisoned: poisoned lock: another task failed inside";
    EXPECT_EQ(commands::file::read_file(state, (dir / "a.md").string()).error().to_string(), poisoned);
    EXPECT_EQ(get_file_encoding(state, (dir / "a.md").string()).error().to_string(), poisoned);
    EXPECT_EQ(write_file(state, (dir / "a.md").string(), "b").error().to_string(), poisoned);
    EXPECT_EQ(read_file(dir / "a.md"), "a");
    EXPECT_EQ(state.encodings.size(), 1u);
}

TEST(ReadFile, RefusesFifosSocketsAndDevicesAtOnce) {
    TempDir dir;
    EncodingState state;
    // Each special file fails at once with os error 22 and adds no record.
    for (const auto& [what, path] : quillory_test::make_special_files(dir.path())) {
        const auto r = commands::file::read_file(state, path.string());
        ASSERT_FALSE(r) << what;
        EXPECT_EQ(r.error().to_string(), "IO error: Invalid argument (os error 22)") << what;
    }
    EXPECT_TRUE(state.encodings.empty());
}

TEST(WriteFile, LogsSizeAndLineCount) {
    struct Case {
        std::string content;
        size_t lines;
    };
    // A trailing newline adds no line, CRLF counts once, "\n\n" is two lines, and content_bytes
    // counts bytes, so "é\n" is 3 bytes on 1 line.
    const Case cases[] = {{"", 0}, {"a", 1}, {"a\n", 1}, {"a\r\n", 1}, {"a\nb", 2}, {"\n\n", 2}, {"é\n", 1}};
    TempDir dir;
    EncodingState state;
    const std::string path = (dir / "n.md").string();
    for (const auto& c : cases) {
        LogCapture log;
        ASSERT_TRUE(write_file(state, path, c.content));
        EXPECT_EQ(read_file(path), c.content);
        EXPECT_EQ(log.find("INFO", fmt::format("[write_file] path={}, content_bytes={}, content_lines={}", path,
                                               c.content.size(), c.lines))
                      .size(),
                  1u)
            << c.content;
        // A plain save logs exactly this one line.
        EXPECT_EQ(g_lines.size(), 1u);  // nothing for a successful plain save
    }
}

TEST(WriteFile, ReEncodesToTheRecordAndWarnsOnReferences) {
    TempDir dir;
    const fs::path file = dir / "ja.md";
    fs::copy_file(kFixtures / "shift_jis.in", file);
    EncodingState state;
    // The read stores Shift_JIS, which the save then follows.
    ASSERT_TRUE(commands::file::read_file(state, file.string()));

    LogCapture log;
    ASSERT_TRUE(write_file(state, file.string(), "\u65E5\u672C \U0001F642"));
    // The kanji map to the Shift_JIS bytes shown. The emoji has no mapping and is written as a
    // decimal reference: 128578 is U+1F642.
    EXPECT_EQ(read_file(file), "\x93\xFA\x96\x7B &#128578;");
    EXPECT_EQ(log.find("INFO", "[write_file] Re-encoding to Shift_JIS for " + file.string()).size(), 1u);
    EXPECT_EQ(log.find("WARN", "Re-encoding to Shift_JIS had unmappable characters").size(), 1u);

    // A record read through UTF-16 writes UTF-8 and stays until the next read.
    write_file(dir / "u16.md", "\xFF\xFE" "a\0"s);
    ASSERT_TRUE(commands::file::read_file(state, (dir / "u16.md").string()));
    ASSERT_TRUE(write_file(state, (dir / "u16.md").string(), "b\u00E9"));
    EXPECT_EQ(read_file(dir / "u16.md"), "b\u00E9");
    EXPECT_EQ(*get_file_encoding(state, (dir / "u16.md").string()), "UTF-16LE");
    ASSERT_TRUE(commands::file::read_file(state, (dir / "u16.md").string()));
    EXPECT_EQ(*get_file_encoding(state, (dir / "u16.md").string()), "UTF-8");

    // A record that no read could have made.
    state.encodings[encoding_key((dir / "u16.md").string())] = "klingon";
    const auto unknown = write_file(state, (dir / "u16.md").string(), "c");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().to_string(), "Unknown encoding: klingon");
    EXPECT_EQ(read_file(dir / "u16.md"), "b\u00E9");
}

TEST(WriteFile, ParentFolderAndPlacement) {
    TempDir dir;
    EncodingState state;
    const fs::path missing_parent = dir / "no-such" / "a.md";
    const auto r = write_file(state, missing_parent.string(), "x");
    ASSERT_FALSE(r);
    // A missing parent folder is an error, and no folder is created.
    EXPECT_EQ(r.error().to_string(), "File not found: Parent directory does not exist: " + (dir / "no-such").string());
    EXPECT_FALSE(fs::exists(dir / "no-such"));

    // A bare name goes to the working folder.
    const fs::path before = fs::current_path();
    // The process working folder is restored before any assertion, so a failure cannot leave it
    // changed.
    fs::current_path(dir.path());
    const auto bare = write_file(state, "bare.md", "here");
    fs::current_path(before);
    ASSERT_TRUE(bare) << bare.error().to_string();
    EXPECT_EQ(read_file(dir / "bare.md"), "here");

    // A path under /etc is refused with the PathNotAllowed kind, and no file is created there.
    const auto refused = write_file(state, "/etc/quillory-test.md", "x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, AppError::Kind::PathNotAllowed);
    EXPECT_FALSE(fs::exists("/etc/quillory-test.md"));
}

}  // namespace
