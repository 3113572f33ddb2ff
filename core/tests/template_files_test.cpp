// The file-template commands on real folders: a bundled folder beside a stand-in for the
// program and a project's `.quillory/templates`.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "commands/template_files/template_files.h"
#include "services/rename_no_replace.h"
#include "services/resource_dir.h"
#include "test_support.h"

namespace {

using namespace quillory_lib;
using namespace quillory_lib::commands::template_files;
namespace fs = std::filesystem;
using quillory_test::read_file;
using quillory_test::write_file;

// Builds template text: a "---" fence, name and mode lines, any extra front-matter lines, a
// closing fence, then the body. For example, tpl("Zeta") is "---\nname: Zeta\nmode:
// insert\n---\n".
std::string tpl(const std::string& name, const std::string& mode = "insert", const std::string& extra = "",
                const std::string& body = "") {
    return "---\nname: " + name + "\nmode: " + mode + "\n" + extra + "---\n" + body;
}

// Points the resource folder at a fake program folder, so bundled templates are read from
// app/bundled-templates. Project templates live in novel/.quillory/templates. TearDown resets the
// override.
class TemplateCommands : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bundled());
        fs::create_directories(project());
        services::resource_dir::set_for_test(app());
    }
    void TearDown() override { services::resource_dir::set_for_test({}); }

    fs::path app() const { return root_ / "app"; }
    fs::path bundled() const { return app() / "bundled-templates"; }
    fs::path project() const { return root_ / "novel"; }
    fs::path templates() const { return project() / ".quillory" / "templates"; }
    std::string project_dir() const { return project().string(); }
    // A path under the temporary root but outside both the program and the project folders.
    fs::path path(const std::string& rel) const { return root_ / rel; }

private:
    // Every folder these tests touch lives below it.
    quillory_test::TempDir root_;
};

using Row = std::tuple<std::string, TemplateSource, std::string>;  // id, source, name

// Reduces a listing to (id, source, name) tuples. A failed listing records a test failure and
// yields no rows.
std::vector<Row> rows(const AppResult<std::vector<TemplateFileSummary>>& listed) {
    EXPECT_TRUE(listed) << listed.error().to_string();
    std::vector<Row> out;
    if (listed)
        for (const auto& s : *listed) out.emplace_back(s.id, s.source, s.name);
    return out;
}

// Returns the error text. A success records a failure and gives an empty string, so comparisons
// against a message also fail.
std::string error_of(const auto& result) {
    EXPECT_FALSE(result) << "succeeded";
    return result ? std::string() : result.error().to_string();
}

constexpr auto B = TemplateSource::Bundled;
constexpr auto P = TemplateSource::Project;

// The listing holds every bundled template, then every project one. Each group is ordered by the
// bytes of the name, so "9 lives" < "Linked" < "Zeta" < "alpha". A project template replaces the
// bundled one with the same id, and files that are no valid template are left out.
TEST_F(TemplateCommands, ListingSkipsWhatIsNoTemplateSortsByBytesAndLetsTheProjectShadow) {
    write_file(bundled() / "zeta.md", tpl("Zeta"));
    write_file(bundled() / "alpha.md", tpl("alpha", "insert", "description: First letter\n"));
    write_file(bundled() / "digits.md", tpl("9 lives"));
    write_file(bundled() / "same-1.md", tpl("Same"));
    write_file(bundled() / "same-2.md", tpl("Same"));
    write_file(bundled() / "shadow.md", tpl("Shadowed"));
    write_file(path("elsewhere/linked-target.md"), tpl("Linked"));
    // A link to a template file elsewhere is listed under the link's name.
    fs::create_symlink(path("elsewhere/linked-target.md"), bundled() / "linked.md");
    // None of these is listed.
    for (const char* name : {"a.MD", "a.txt", "A.md", "-a.md", ".hidden.md", "my template.md", "a.b.md", "notes.markdown", "md"})
        write_file(bundled() / name, tpl("Skipped"));
    // A file name that is not valid UTF-8 is skipped.
    write_file(bundled() / "\xFF\xFE.md", tpl("Bad name bytes"));
    // A folder named like a template is skipped, and its contents are not read.
    fs::create_directories(bundled() / "folder.md");
    write_file(bundled() / "folder.md" / "inner.md", tpl("Inside a folder"));
    fs::create_symlink(path("missing.md"), bundled() / "broken.md");
    // Also skipped are text that is not UTF-8, text without front matter, a template without a
    // mode, and a new-file template without a default file name.
    write_file(bundled() / "latin.md", tpl("caf\xE9"));
    write_file(bundled() / "nofm.md", "# Just text\n");
    write_file(bundled() / "nomode.md", "---\nname: No mode\n---\n");
    write_file(bundled() / "nodefault.md", tpl("No default", "new-file"));

    // Two templates of one name keep the order the folder lists them in.
    std::vector<std::string> same;
    // Ties on name keep directory order, which varies with the file system, so the expectation
    // takes it from the folder itself.
    for (const auto& e : fs::directory_iterator(bundled()))
        if (e.path().filename().string().starts_with("same-")) same.push_back(e.path().stem().string());
    ASSERT_EQ(same.size(), 2u);

    const std::vector<Row> bundled_only = {{"digits", B, "9 lives"}, {"linked", B, "Linked"}, {same[0], B, "Same"},
                                           {same[1], B, "Same"},     {"shadow", B, "Shadowed"}, {"zeta", B, "Zeta"},
                                           {"alpha", B, "alpha"}};
    // No project, an empty path, a missing folder, a project without templates and a plain file
    // all give only the bundled list.
    EXPECT_EQ(rows(list_template_files(std::nullopt)), bundled_only);
    EXPECT_EQ(rows(list_template_files("")), bundled_only);
    EXPECT_EQ(rows(list_template_files(path("nowhere").string())), bundled_only);
    EXPECT_EQ(rows(list_template_files(project_dir())), bundled_only) << "a project without templates";
    write_file(path("file.txt"), "x");
    EXPECT_EQ(rows(list_template_files(path("file.txt").string())), bundled_only);

    write_file(templates() / "shadow.md", tpl("Aaa in project"));
    write_file(templates() / "beta.md", tpl("Beta", "new-file", "defaultFilename: beta.md\n"));
    EXPECT_EQ(rows(list_template_files(project_dir())),
              (std::vector<Row>{{"digits", B, "9 lives"},
                                {"linked", B, "Linked"},
                                {same[0], B, "Same"},
                                {same[1], B, "Same"},
                                {"zeta", B, "Zeta"},
                                {"alpha", B, "alpha"},
                                {"shadow", P, "Aaa in project"},
                                {"beta", P, "Beta"}}));

    // Index 5 is alpha and 7 is beta in the order checked above. Optional fields that are absent
    // stay nullopt.
    const auto listed = list_template_files(project_dir());
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)[5].description, "First letter");
    EXPECT_EQ((*listed)[5].default_filename, std::nullopt);
    EXPECT_EQ((*listed)[7].default_filename, "beta.md");
    EXPECT_EQ((*listed)[7].mode, TemplateMode::NewFile);
}

// A missing bundled folder counts as empty. A file standing in for either folder fails the whole
// listing with ENOTDIR.
TEST_F(TemplateCommands, ListingWithoutABundledFolderShowsTheProjectsAndUnreadableFoldersFail) {
    fs::remove_all(bundled());
    write_file(templates() / "mine.md", tpl("Mine"));
    EXPECT_EQ(rows(list_template_files(project_dir())), (std::vector<Row>{{"mine", P, "Mine"}}));

    fs::remove_all(templates());
    write_file(templates(), "a file where the folder belongs");
    EXPECT_EQ(error_of(list_template_files(project_dir())), "IO error: Not a directory (os error 20)");
    write_file(bundled(), "a file where the folder belongs");
    EXPECT_EQ(error_of(list_template_files(std::nullopt)), "IO error: Not a directory (os error 20)");
}

// A bundled read ignores the project path, even one that is no folder. The body comes back byte
// for byte, keeping CRLF. A leading UTF-8 byte order mark in a project file does not stop it being
// read.
TEST_F(TemplateCommands, ReadingTakesTheFolderOfItsSourceOnly) {
    write_file(bundled() / "daily.md", tpl("Daily", "new-file", "defaultFilename: {date}.md\n", "\n# {date}\r\n"));
    write_file(templates() / "mine.md", "\xEF\xBB\xBF" + tpl("Mine", "insert", "", ""));
    write_file(templates() / "legacy.md", tpl("caf\xE9"));

    const auto daily = read_template_file(B, "daily", path("not-a-folder").string());
    ASSERT_TRUE(daily) << daily.error().to_string();
    EXPECT_EQ(daily->body, "\n# {date}\r\n");
    EXPECT_EQ(daily->summary, (TemplateFileSummary{.id = "daily",
                                                   .source = B,
                                                   .name = "Daily",
                                                   .mode = TemplateMode::NewFile,
                                                   .description = std::nullopt,
                                                   .default_filename = "{date}.md"}));
    const auto mine = read_template_file(P, "mine", project_dir());
    ASSERT_TRUE(mine) << mine.error().to_string();
    EXPECT_EQ(mine->body, "");
    EXPECT_EQ(mine->summary.source, P);

    // Id checks run before the project folder is needed, so "a/b" fails on its character even
    // without a folder. A template is only sought in its own source.
    const std::pair<AppResult<TemplateFile>, std::string> failures[] = {
        {read_template_file(P, "mine", std::nullopt), "Invalid input: project_dir required for project templates"},
        {read_template_file(P, "mine", ""), "File not found: project dir does not exist: "},
        {read_template_file(P, "daily", project_dir()), "File not found: project template daily.md"},
        {read_template_file(B, "mine", project_dir()), "File not found: bundled template mine"},
        {read_template_file(P, "legacy", project_dir()), "IO error: stream did not contain valid UTF-8"},
        {read_template_file(B, "../x", project_dir()), "Invalid input: template id must start with lowercase letter or digit: ../x"},
        {read_template_file(P, "a/b", std::nullopt), "Invalid input: template id: illegal character '/' in a/b"},
    };
    for (const auto& [result, message] : failures) EXPECT_EQ(error_of(result), message);

    write_file(path("file.txt"), "x");
    // A plain file given as the project folder is refused before any template is sought.
    EXPECT_EQ(error_of(read_template_file(P, "mine", path("file.txt").string())), "Not a directory: " + path("file.txt").string());
}

// A first write creates .quillory/templates. A name with edge spaces is quoted, an empty default
// file name is left out, and the body is written with no added newline.
TEST_F(TemplateCommands, WritingCreatesTheFoldersAndReplacesTheWholeFile) {
    const fs::path bare = path("plain-folder");
    fs::create_directories(bare);
    const TemplateFrontMatterInput first{.name = " Scene ", .mode = TemplateMode::Insert, .description = "Old", .default_filename = ""};
    const auto written = write_template_file(bare.string(), "scene", first, "Body without break");
    ASSERT_TRUE(written) << written.error().to_string();
    EXPECT_EQ(written->name, " Scene ");
    EXPECT_EQ(written->source, P);
    const fs::path file = bare / ".quillory" / "templates" / "scene.md";
    EXPECT_EQ(read_file(file), "---\nname: \" Scene \"\nmode: insert\ndescription: Old\n---\nBody without break");

    // The second write replaces the whole file. The description is absent from it because this
    // input has none.
    const TemplateFrontMatterInput second{.name = "Scene", .mode = TemplateMode::Insert, .default_filename = "s.md"};
    ASSERT_TRUE(write_template_file(bare.string(), "scene", second, ""));
    EXPECT_EQ(read_file(file), "---\nname: Scene\nmode: insert\ndefaultFilename: s.md\n---\n");
    const TemplateFrontMatterInput blanks{.name = "B", .mode = TemplateMode::Insert, .description = "   "};
    const auto with_blanks = write_template_file(bare.string(), "scene", blanks, "x\n");
    ASSERT_TRUE(with_blanks);
    // A blank description is stored and returned unchanged.
    EXPECT_EQ(with_blanks->description, "   ");
    // Exactly one entry remains, so the write leaves no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1) << "no temporary file stays";

    // A name made only of whitespace, the ideographic space included, counts as empty. The id is
    // checked before the folder's existence, as the "Bad" case on a missing folder shows.
    const std::pair<AppResult<TemplateFileSummary>, std::string> failures[] = {
        {write_template_file(project_dir(), "scene", {.name = " \t\u3000", .mode = TemplateMode::Insert}, ""),
         "Invalid input: template name must not be empty"},
        {write_template_file(project_dir(), "scene", {.name = "N", .mode = TemplateMode::NewFile, .default_filename = "  "}, ""),
         "Invalid input: new-file mode requires a non-empty defaultFilename"},
        {write_template_file(project_dir(), "scene", {.name = "N", .mode = TemplateMode::NewFile}, ""),
         "Invalid input: new-file mode requires a non-empty defaultFilename"},
        {write_template_file(path("missing").string(), "Bad", {.name = "N"}, ""),
         "Invalid input: template id must start with lowercase letter or digit: Bad"},
        {write_template_file(path("missing").string(), "ok", {.name = "N"}, ""),
         "File not found: project dir does not exist: " + path("missing").string()},
    };
    for (const auto& [result, message] : failures) EXPECT_EQ(error_of(result), message);
    EXPECT_FALSE(fs::exists(templates())) << "a refused write creates nothing";
}

// A taken target is refused and left with its bytes. An equal old and new id is refused before the
// folder is looked at. A successful rename keeps the file's bytes and returns its summary under
// the new id.
TEST_F(TemplateCommands, RenamingNeverReplacesAnotherTemplate) {
    write_file(templates() / "old.md", tpl("Kept name", "insert", "", "body"));
    write_file(templates() / "taken.md", tpl("Taken"));

    EXPECT_EQ(error_of(rename_template_file(path("missing").string(), "same", "same")),
              "Invalid input: new id equals old id; nothing to rename");
    EXPECT_EQ(error_of(rename_template_file(project_dir(), "old", "taken")), "Invalid input: template taken.md already exists");
    EXPECT_EQ(read_file(templates() / "taken.md"), tpl("Taken"));
    EXPECT_EQ(error_of(rename_template_file(project_dir(), "gone", "new")), "File not found: template gone.md");
    EXPECT_EQ(error_of(rename_template_file(project_dir(), "old", "New")),
              "Invalid input: template id must start with lowercase letter or digit: New");

    const auto renamed = rename_template_file(project_dir(), "old", "new");
    ASSERT_TRUE(renamed) << renamed.error().to_string();
    EXPECT_EQ(renamed->id, "new");
    EXPECT_EQ(renamed->name, "Kept name");
    EXPECT_EQ(read_file(templates() / "new.md"), tpl("Kept name", "insert", "", "body"));
    EXPECT_FALSE(fs::exists(templates() / "old.md"));

    // The rename stands even when the file turns out to be no template.
    write_file(templates() / "plain.md", "# not a template\n");
    EXPECT_EQ(error_of(rename_template_file(project_dir(), "plain", "plain-2")),
              "Invalid input: template must start with --- (YAML front-matter fence)");
    EXPECT_TRUE(fs::exists(templates() / "plain-2.md"));
}

// The copy keeps the bundled bytes, byte order mark and CRLF included. Without an id, it takes the
// bundled id if free, otherwise the lowest free "-N" from 2 up, so a removed daily-2 is reused
// before daily-4.
TEST_F(TemplateCommands, DuplicatingCopiesTheBytesUnderTheFirstFreeId) {
    const std::string daily = "\xEF\xBB\xBF" + tpl("Daily", "new-file", "defaultFilename: {date}.md\n", "# {date}\r\n");
    write_file(bundled() / "daily.md", daily);

    const auto first = duplicate_bundled_template(project_dir(), "daily", std::nullopt);
    ASSERT_TRUE(first) << first.error().to_string();
    EXPECT_EQ(first->id, "daily");
    EXPECT_EQ(first->source, P);
    EXPECT_EQ(first->name, "Daily");
    EXPECT_EQ(read_file(templates() / "daily.md"), daily);
    EXPECT_EQ(duplicate_bundled_template(project_dir(), "daily", std::nullopt)->id, "daily-2");
    EXPECT_EQ(duplicate_bundled_template(project_dir(), "daily", std::nullopt)->id, "daily-3");
    fs::remove(templates() / "daily-2.md");
    EXPECT_EQ(duplicate_bundled_template(project_dir(), "daily", std::nullopt)->id, "daily-2") << "a gap is filled";

    // A requested id is used as given. If it is taken, the call fails and leaves that file alone.
    EXPECT_EQ(duplicate_bundled_template(project_dir(), "daily", "custom-daily")->id, "custom-daily");
    write_file(templates() / "custom-daily.md", "mine");
    EXPECT_EQ(error_of(duplicate_bundled_template(project_dir(), "daily", "custom-daily")),
              "Invalid input: template custom-daily.md already exists");
    EXPECT_EQ(read_file(templates() / "custom-daily.md"), "mine");
    EXPECT_EQ(error_of(duplicate_bundled_template(project_dir(), "daily", "")), "Invalid input: template id must be 1..=64 chars: ");
    EXPECT_EQ(error_of(duplicate_bundled_template(project_dir(), "nope", std::nullopt)), "File not found: bundled template nope");
    EXPECT_EQ(error_of(duplicate_bundled_template(project_dir(), "Daily", std::nullopt)),
              "Invalid input: template id must start with lowercase letter or digit: Daily");
    // The four files are daily, daily-2, daily-3 and custom-daily.
    EXPECT_EQ(std::distance(fs::directory_iterator(templates()), {}), 4) << "no temporary file stays";
}

// Twelve copies made at the same moment each end with a distinct id and their own file. A clash
// would show up as a repeated id or an error text in ids.
TEST_F(TemplateCommands, CopiesMadeAtOnceEachKeepTheirOwnId) {
    write_file(bundled() / "daily.md", tpl("Daily"));
    constexpr int kCalls = 12;
    std::vector<std::string> ids(kCalls);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCalls; ++i)
        threads.emplace_back([&, i] {
            const auto copy = duplicate_bundled_template(project_dir(), "daily", std::nullopt);
            ids[i] = copy ? copy->id : copy.error().to_string();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), static_cast<size_t>(kCalls));
    EXPECT_EQ(std::distance(fs::directory_iterator(templates()), {}), kCalls);
}

TEST_F(TemplateCommands, DuplicatingAMalformedTemplate) {
    write_file(bundled() / "plain.md", "# no front matter\n");
    EXPECT_EQ(error_of(duplicate_bundled_template(project_dir(), "plain", std::nullopt)),
              "Invalid input: template must start with --- (YAML front-matter fence)");
    EXPECT_FALSE(fs::exists(project() / ".quillory")) << "nothing is written";

    // A template without a mode is copied before its summary fails.
    write_file(bundled() / "nomode.md", "---\nname: X\n---\n");
    EXPECT_EQ(error_of(duplicate_bundled_template(project_dir(), "nomode", std::nullopt)),
              "Invalid input: template nomode: unknown mode \"\" (expected 'insert' or 'new-file')");
    EXPECT_TRUE(fs::exists(templates() / "nomode.md"));
}

// With daily and daily-2 through daily-997 taken, the next copy gets daily-998. Nothing beyond
// that is tried, so the call after that fails and daily-999 is never created.
TEST_F(TemplateCommands, DuplicatingGivesUpAfterCopy998) {
    write_file(bundled() / "daily.md", tpl("Daily"));
    fs::create_directories(templates());
    write_file(templates() / "daily.md", "");
    for (int n = 2; n <= 997; ++n) write_file(templates() / ("daily-" + std::to_string(n) + ".md"), "");
    EXPECT_EQ(duplicate_bundled_template(project_dir(), "daily", std::nullopt)->id, "daily-998");
    EXPECT_EQ(error_of(duplicate_bundled_template(project_dir(), "daily", std::nullopt)),
              "too many existing copies of this template");
    EXPECT_FALSE(fs::exists(templates() / "daily-999.md"));
}

// Deleting touches only the project's file, so the bundled template with the same id stays. A
// second delete finds nothing, and a folder in the template's place fails with EISDIR.
TEST_F(TemplateCommands, DeletingRemovesOnlyTheProjectTemplate) {
    write_file(bundled() / "daily.md", tpl("Daily"));
    write_file(templates() / "daily.md", tpl("Mine"));
    ASSERT_TRUE(delete_template_file(project_dir(), "daily"));
    EXPECT_FALSE(fs::exists(templates() / "daily.md"));
    EXPECT_EQ(error_of(delete_template_file(project_dir(), "daily")), "File not found: template daily.md");
    EXPECT_TRUE(fs::exists(bundled() / "daily.md"));
    fs::create_directories(templates() / "folder.md");
    EXPECT_EQ(error_of(delete_template_file(project_dir(), "folder")), "IO error: Is a directory (os error 21)");
}

// Returns an errno value. EEXIST for any existing target, a dangling link included, and both
// entries keep their contents. 0 after a move to a free name, which removes the source.
TEST(RenameNoReplace, RefusesEveryTakenNameAndLeavesBothEntries) {
    quillory_test::TempDir dir;
    write_file(dir / "from", "new");
    write_file(dir / "to", "old");
    EXPECT_EQ(services::rename_no_replace::rename_no_replace((dir / "from").string(), (dir / "to").string()), EEXIST);
    fs::create_symlink(dir / "nothing", dir / "dangling");
    EXPECT_EQ(services::rename_no_replace::rename_no_replace((dir / "from").string(), (dir / "dangling").string()), EEXIST);
    EXPECT_EQ(read_file(dir / "to"), "old");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(services::rename_no_replace::rename_no_replace((dir / "from").string(), (dir / "free").string()), 0);
    EXPECT_EQ(read_file(dir / "free"), "new");
    EXPECT_FALSE(fs::exists(dir / "from"));
}

}  // namespace
