/*
 * Tests command-line parsing: splitting a goto target into path, line and column, reading position
 * numbers, and turning an argument list into flags, files to open and folders, plus the program
 * name and usage text. Goto targets run as a parameterised suite against a fixed working folder.
 * The CliParse fixture runs parse_cli_args in a temporary folder, where real files and folders
 * decide how plain paths are classified.
 */
#include <gtest/gtest.h>

#include "services/cli.h"
#include "test_support.h"

using namespace quillory_lib::services::cli;
using quillory_test::TempDir;
namespace fs = std::filesystem;

namespace {

// An expected split. The path is compared after joining it with the working folder unless it is
// absolute.
struct GotoCase {
    const char* target;
    const char* path;  // relative to the working folder unless absolute
    std::optional<uint32_t> line;
    std::optional<uint32_t> col;
};

class GotoTargets : public ::testing::TestWithParam<GotoCase> {};

TEST_P(GotoTargets, SplitsNumbersFromTheRight) {
    const fs::path cwd = "/work/dir";
    const auto& c = GetParam();
    // "/work/dir" need not exist; these cases only join paths to it.
    const auto got = parse_goto_target(c.target, cwd);
    // On Linux "C:\..." is not absolute, so those cases also expect the path under the working
    // folder.
    const std::string want = fs::path(c.path).is_absolute() ? c.path : (cwd / c.path).string();
    EXPECT_EQ(got.path, want);
    EXPECT_EQ(got.line, c.line);
    EXPECT_EQ(got.col, c.col);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GotoTargets,
    ::testing::Values(GotoCase{"a.md:5", "a.md", 5, std::nullopt}, GotoCase{"a.md:5:7", "a.md", 5, 7},
                      GotoCase{"a.md", "a.md", std::nullopt, std::nullopt},
                      GotoCase{"a.md:+7", "a.md", 7, std::nullopt},
                      GotoCase{"a.md:-7", "a.md:-7", std::nullopt, std::nullopt},
                      GotoCase{"a.md:", "a.md:", std::nullopt, std::nullopt},
                      GotoCase{"a.md:+", "a.md:+", std::nullopt, std::nullopt},
                      GotoCase{"a.md:4294967295", "a.md", 4294967295u, std::nullopt},
                      GotoCase{"a.md:4294967296", "a.md:4294967296", std::nullopt, std::nullopt},
                      GotoCase{"a.md:x:3", "a.md:x", 3, std::nullopt},
                      GotoCase{"notes.xyz:3", "notes.xyz", 3, std::nullopt},
                      GotoCase{"C:\\novels\\ch1.md:12:3", "C:\\novels\\ch1.md", 12, 3},
                      GotoCase{"C:\\novels\\ch1.md:12", "C:\\novels\\ch1.md", 12, std::nullopt},
                      GotoCase{"C:\\novels\\ch1.md", "C:\\novels\\ch1.md", std::nullopt, std::nullopt},
                      GotoCase{"/abs/x.md:1:2", "/abs/x.md", 1, 2}));

TEST(PositionNumber, AcceptsOnlyPlainDecimals) {
    EXPECT_EQ(parse_position_number("0"), 0u);
    EXPECT_EQ(parse_position_number("+12"), 12u);
    EXPECT_EQ(parse_position_number("007"), 7u);
    // Rejected inputs are: empty, bare signs, a minus, stray leading or trailing characters, a
    // second plus, and a 20-digit value too large to fit.
    for (const char* bad : {"", "+", "-", "-1", "1a", " 1", "99999999999999999999", "++1"})
        EXPECT_FALSE(parse_position_number(bad).has_value()) << bad;
}

class CliParse : public ::testing::Test {
protected:
    TempDir dir;
    // Prepends the program name as argv[0]. Relative paths resolve against the temporary folder.
    CliArgs parse(std::vector<std::string> args) {
        args.insert(args.begin(), "quillory");
        return parse_cli_args(args, dir.path());
    }
    std::string in(const std::string& name) const { return (dir.path() / name).string(); }
};

TEST_F(CliParse, FlagsAndRepeats) {
    // Short and long forms set the same flag, and repeating a flag is harmless. No paths gives
    // empty lists.
    auto a = parse({"-h", "-v", "-n", "--help", "--version", "--new-window"});
    EXPECT_TRUE(a.help);
    EXPECT_TRUE(a.version);
    EXPECT_TRUE(a.new_window);
    EXPECT_TRUE(a.files.empty());
    EXPECT_TRUE(a.folders.empty());
    EXPECT_FALSE(parse({}).help);
}

TEST_F(CliParse, GotoOptionForms) {
    // A "-g" with nothing after it adds no file.
    EXPECT_TRUE(parse({"-g"}).files.empty());
    auto a = parse({"-g", "a.md:5", "--goto=b.md:5:7", "--goto", "c.md"});
    ASSERT_EQ(a.files.size(), 3u);
    EXPECT_EQ(a.files[0], (PendingFile{in("a.md"), 5, std::nullopt}));
    EXPECT_EQ(a.files[1], (PendingFile{in("b.md"), 5, 7}));
    EXPECT_EQ(a.files[2], (PendingFile{in("c.md"), std::nullopt, std::nullopt}));
    // "-g" swallows the next argument whatever it is.
    auto b = parse({"-g", "-n"});
    EXPECT_FALSE(b.new_window);
    ASSERT_EQ(b.files.size(), 1u);
    EXPECT_EQ(b.files[0].path, in("-n"));
}

TEST_F(CliParse, UnknownOptionsAreIgnoredAndDashIsAPath) {
    // "-g=a.md" is not a goto form and is dropped like any unknown option. A missing "-" is also
    // dropped, but once a folder of that name exists it becomes a folder.
    auto a = parse({"-x", "--foo", "-g=a.md", "-"});
    EXPECT_TRUE(a.files.empty());
    EXPECT_TRUE(a.folders.empty());
    fs::create_directory(dir / "-");
    auto b = parse({"-"});
    ASSERT_EQ(b.folders.size(), 1u);
    EXPECT_EQ(b.folders[0], in("-"));
}

TEST_F(CliParse, DoubleDashEndsOptions) {
    // After "--" every argument is a path, even those that start with a dash.
    auto a = parse({"--", "-n", "-v.md"});
    EXPECT_FALSE(a.new_window);
    EXPECT_FALSE(a.version);
    ASSERT_EQ(a.files.size(), 1u);
    EXPECT_EQ(a.files[0].path, in("-v.md"));
}

TEST_F(CliParse, ClassifiesPathsByExistenceAndExtension) {
    fs::create_directories(dir / "book" / "part");
    quillory_test::write_file(dir / "ch1.md", "x");
    quillory_test::write_file(dir / "data.CSV", "x");
    quillory_test::write_file(dir / "image.png", "x");
    quillory_test::write_file(dir / "chapter.md.bak", "x");
    fs::create_directory_symlink(dir / "book", dir / "link-to-book");

    // Existing folders are kept in canonical form, with ".." removed and links resolved. Files are
    // kept in argument order when their extension is accepted, compared without case, whether or
    // not they exist. .png, .bak and "a.md:5" are dropped, since plain arguments are not split
    // into line numbers.
    auto a = parse({"book/part/..", "ch1.md", "data.CSV", "image.png", "chapter.md.bak", "README.MD", "missing.txt",
                    "missing.png", "a.md:5", "link-to-book", "x.markdown", "y.json", "z.jsonl"});
    ASSERT_EQ(a.folders.size(), 2u);
    EXPECT_EQ(a.folders[0], in("book"));  // canonical form
    EXPECT_EQ(a.folders[1], in("book"));  // links resolved
    std::vector<std::string> files;
    for (auto& f : a.files) files.push_back(f.path);
    EXPECT_EQ(files, (std::vector<std::string>{in("ch1.md"), in("data.CSV"), in("README.MD"), in("missing.txt"),
                                               in("x.markdown"), in("y.json"), in("z.jsonl")}));
}

TEST_F(CliParse, AbsolutePathsIgnoreTheWorkingFolder) {
    TempDir other;
    quillory_test::write_file(other / "n.md", "x");
    auto a = parse({(other / "n.md").string()});
    ASSERT_EQ(a.files.size(), 1u);
    EXPECT_EQ(a.files[0].path, (other / "n.md").string());
}

TEST(CliText, ProgramNameAndUsage) {
    // program_name drops the folder and a ".exe" ending. Empty input, or bytes that are not valid
    // text, fall back to "quillory".
    EXPECT_EQ(program_name("/usr/bin/qy.exe"), "qy");
    EXPECT_EQ(program_name("quillory"), "quillory");
    EXPECT_EQ(program_name(""), "quillory");
    EXPECT_EQ(program_name("/opt/\xff\xfe"), "quillory");
    const std::string usage = usage_text("0.2.10", "qy");
    EXPECT_TRUE(usage.starts_with("Quillory v0.2.10\n\nUsage: qy [options] [path ...]\n"));
    EXPECT_NE(usage.find("\n-h, --help              Show this help and exit\n"), std::string::npos);
    EXPECT_NE(usage.find("\n-g, --goto FILE:LINE[:COL]\nOpen FILE and jump to LINE (and optionally COL)\n"),
              std::string::npos);
    EXPECT_TRUE(usage.ends_with("qy chapter1.md\nqy ~/novels/my-book\nqy -g chapter1.md:42:5\nqy -n draft.md\n"));
    // The usage text has exactly 20 newline characters, so adding or removing a line breaks this
    // check.
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 20);
}

}  // namespace
