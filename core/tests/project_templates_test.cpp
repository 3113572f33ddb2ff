// Project templates on real folders: the user store's rules and copy, the built-in
// templates' files, listing, creating a project, saving a project as a template, and
// importing ZIP archives made in the test with `zip` and Python's zipfile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "commands/template/template.h"
#include "services/portable.h"
#include "services/project_config.h"
#include "test_support.h"

namespace {

using namespace quillory_lib;
using namespace quillory_lib::commands::template_;
namespace fs = std::filesystem;
using quillory_test::read_file;
using quillory_test::write_file;

// Folds a result into one string so a single comparison covers both outcomes: a value becomes the
// marker <ok>, and an error becomes its to_string text.
template <class T>
std::string error_of(const AppResult<T>& r) {
    return r ? std::string("<ok>") : r.error().to_string();
}

// Each test gets its own data root, store and temporary folder (the import stages there).
class ProjectTemplates : public ::testing::Test {
protected:
    // The data root points at this test's folder with portable mode off, so the store resolves to
    // data/templates beneath it. The variable is cleared so it cannot redirect the store, and
    // TMPDIR points at tmp so import staging folders land where staging_left looks.
    void SetUp() override {
        services::portable::init_for_test({.enabled = false, .data_root = root_ / "data"});
        ::unsetenv("QUILLORY_TEMPLATES_DIR");
        fs::create_directories(tmp());
        ::setenv("TMPDIR", tmp().c_str(), 1);
    }
    // Environment changes outlive the fixture, so both variables are removed again before the next
    // test runs.
    void TearDown() override {
        ::unsetenv("QUILLORY_TEMPLATES_DIR");
        ::unsetenv("TMPDIR");
    }
    fs::path path(const std::string& rel) const { return root_ / rel; }
    fs::path store() const { return root_ / "data" / "templates"; }
    fs::path tmp() const { return root_ / "tmp"; }

    // A folder counts as a project once it holds .quillory/project.toml, and this content is a
    // minimal one that names it.
    fs::path project(const std::string& name = "book") const {
        const fs::path p = path(name);
        write_file(p / ".quillory" / "project.toml", "[project]\nname = \"Book\"\n");
        return p;
    }

    // Runs Python with `script`; `out` in the script is the archive to write.
    fs::path python_zip(const std::string& name, const std::string& script) const {
        const fs::path out = path(name);
        const std::string code = "import zipfile, sys\nout = sys.argv[1]\n" + script;
        // The archive path reaches the script as sys.argv[1], because python -c passes the
        // arguments after the code to it. A non-zero status fails the test but still returns the
        // path.
        auto r = quillory_test::run_process({"python3", "-c", code, out.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return out;
    }

    // Staging folders carry the quillory-import- prefix, so finding one in tmp means an import
    // left its staging behind.
    bool staging_left() const {
        for (const auto& e : fs::directory_iterator(tmp()))
            if (e.path().filename().string().starts_with("quillory-import-")) return true;
        return false;
    }

private:
    quillory_test::TempDir root_;
};

// ---- ids, slugs and the store's root

TEST_F(ProjectTemplates, UserTemplateIdRule) {
    // Accepted ids are lowercase ASCII letters, digits and hyphens, up to 96 characters, and a
    // hyphen is allowed alone or at either end.
    for (const std::string& ok : std::vector<std::string>{"a", "-", "--x", "x-", std::string(96, 'a'), "my-novel-2"})
        EXPECT_TRUE(validate_user_template_id(ok)) << ok;
    // 97 characters, empty, uppercase, underscore, dot and both path separators are refused, each
    // with the id echoed back verbatim.
    for (const std::string& bad : {std::string(97, 'a'), std::string(), std::string("A"), std::string("_"), std::string("."),
                                  std::string("/"), std::string("\\"), std::string("..")})
        EXPECT_EQ(error_of(validate_user_template_id(bad)), "Invalid input: Invalid template id: " + bad) << bad;
}

TEST_F(ProjectTemplates, SlugOfATemplateName) {
    // Slugs are lowercased and trimmed at the ends, each inner space or underscore becomes one
    // hyphen, and other punctuation is dropped, so two spaces make two hyphens. Non-ASCII letters
    // are kept, so such a slug is then refused as an id. A name made only of punctuation yields an
    // empty id, which is refused.
    const std::vector<std::tuple<std::string, std::string>> cases{
        {"My Novel!", "my-novel"},
        {"  Sci-Fi  Saga ", "sci-fi--saga"},
        {"Chapter_1", "chapter-1"},
        {"Book ２", "<Invalid input: Invalid template id: book-２>"},
        {"!!!", "<Invalid input: Invalid template id: >"},
        {"Été", "<Invalid input: Invalid template id: été>"},
        {"人物设定", "<Invalid input: Invalid template id: 人物设定>"},
    };
    for (const auto& [name, expected] : cases) {
        auto slug = slugify_template_name(name);
        EXPECT_EQ(slug ? *slug : "<" + slug.error().to_string() + ">", expected) << name;
    }
}

// An unset or empty variable falls back to the store under the data root, while any other value,
// even blanks, is used as the path as it stands.
TEST_F(ProjectTemplates, StoreRootFollowsTheVariableUnlessEmpty) {
    EXPECT_EQ(user_templates_root(), store());
    ::setenv("QUILLORY_TEMPLATES_DIR", "", 1);
    EXPECT_EQ(user_templates_root(), store());
    ::setenv("QUILLORY_TEMPLATES_DIR", "  ", 1);
    EXPECT_EQ(user_templates_root(), fs::path("  "));
}

TEST_F(ProjectTemplates, TemplateTomlReadAndWritten) {
    // Missing description and category take defaults (empty and custom), and an unknown key such
    // as version is ignored. A file with an id but no name is a TOML parse error.
    auto meta = read_template_meta("id = \"kit\"\nname = \"Kit\"\nversion = 3\n");
    ASSERT_TRUE(meta) << error_of(meta);
    EXPECT_EQ(*meta, (TemplateMeta{"kit", "Kit", "", "custom"}));
    EXPECT_TRUE(error_of(read_template_meta("id = \"kit\"\n")).starts_with("TOML parse error: ")) << error_of(read_template_meta("id = \"kit\"\n"));
    // Quotes in the name must be escaped so the text reads back unchanged, and the written form
    // has four lines, one per field.
    auto text = template_meta_to_toml({"my-novel", "My \"Novel\"", "", "custom"});
    ASSERT_TRUE(text);
    auto back = read_template_meta(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "My \"Novel\"");
    EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 4);
}

// ---- the folder-tree copy

TEST_F(ProjectTemplates, CopyKeepsEverythingAndReplacesFiles) {
    // Hidden files and .git are copied too, so any filtering is left to callers. An existing file
    // is replaced whole, even when the old one was longer.
    write_file(path("src/template.toml"), "t");
    write_file(path("src/.git/HEAD"), "ref");
    write_file(path("src/a/b.md"), "new");
    write_file(path("dst/a/b.md"), "old and longer");
    ASSERT_TRUE(copy_dir_recursive(path("src"), path("dst")));
    EXPECT_EQ(read_file(path("dst/template.toml")), "t");
    EXPECT_EQ(read_file(path("dst/.git/HEAD")), "ref");
    EXPECT_EQ(read_file(path("dst/a/b.md")), "new");
}

TEST_F(ProjectTemplates, CopyRefusesALinkCycleAndNeverCopiesIntoItself) {
    write_file(path("src/a/file.md"), "x");
    // up points back at src, so following it would recurse without end, and the copy must stop
    // with a cycle error instead.
    fs::create_directory_symlink("..", path("src/a/up"));
    auto r = copy_dir_recursive(path("src"), path("out"));
    EXPECT_TRUE(error_of(r).starts_with("IO error: symbolic link cycle: ")) << error_of(r);

    fs::remove(path("src/a/up"));
    // The destination lies inside the source. inner must receive a/file.md, but the copy never
    // descends into inner itself.
    ASSERT_TRUE(copy_dir_recursive(path("src"), path("src/a/inner")));
    EXPECT_EQ(read_file(path("src/a/inner/a/file.md")), "x");
    EXPECT_FALSE(fs::exists(path("src/a/inner/a/inner")));
}

TEST_F(ProjectTemplates, DeleteTemplate) {
    // The id is validated before the store is touched, and a folder without template.toml still
    // counts as a template when deleting.
    EXPECT_EQ(error_of(delete_template("../x")), "Invalid input: Invalid template id: ../x");
    EXPECT_EQ(error_of(delete_template("x")), "File not found: Template not found: x");
    write_file(store() / "bare" / "notes.md", "no template.toml");
    EXPECT_TRUE(delete_template("bare"));
    EXPECT_FALSE(fs::exists(store() / "bare"));
}

// ---- built-in templates

TEST_F(ProjectTemplates, GoldenProjectTomlOfEachBuiltin) {
    // Every built-in writes type novel except blog and journal. The others differ only in outline
    // order and daily goal, and the Chinese variants change just the file names.
    auto head = [](const char* type) { return std::string("[project]\nname = \"P\"\ntype = \"") + type + "\"\nversion = \"0.1.0\"\n\n"; };
    auto goal = [](int g) { return "[writing]\ndaily_goal = " + std::to_string(g) + "\nauto_save_minutes = 5\n"; };
    const std::vector<std::tuple<std::string, bool, std::string>> cases{
        {"blank", false, head("novel") + goal(2000)},
        {"novel", false, head("novel") + "[outline]\norder = [\"Chapter 1.md\", \"Chapter 2.md\", \"Chapter 3.md\"]\n\n" + goal(2000)},
        {"novel", true, head("novel") + "[outline]\norder = [\"第一章.md\", \"第二章.md\", \"第三章.md\"]\n\n" + goal(2000)},
        {"long-novel", false, head("novel") + "[outline]\norder = [\"Outline.md\", \"Characters.md\", \"Worldbuilding.md\"]\n\n" + goal(2000)},
        {"long-novel", true, head("novel") + "[outline]\norder = [\"大纲.md\", \"人物设定.md\", \"世界观.md\"]\n\n" + goal(2000)},
        {"short-story", false, head("novel") + "[outline]\norder = [\"Manuscript.md\", \"Notes.md\"]\n\n" + goal(1000)},
        {"short-story", true, head("novel") + "[outline]\norder = [\"正文.md\", \"创作笔记.md\"]\n\n" + goal(1000)},
        {"screenplay", false, head("novel") + "[outline]\norder = [\"Cast.md\", \"Act 1.md\", \"Act 2.md\", \"Act 3.md\"]\n\n" + goal(1500)},
        {"screenplay", true, head("novel") + "[outline]\norder = [\"人物表.md\", \"第一幕.md\", \"第二幕.md\", \"第三幕.md\"]\n\n" + goal(1500)},
        {"blog", false, head("blog") + goal(2000)},
        {"journal", true, head("journal") + goal(2000)},
    };
    for (const auto& [id, zh, expected] : cases) {
        const std::string text = builtin_project_toml(id, zh, "P");
        EXPECT_EQ(text, expected) << id << (zh ? " zh" : " en");
        // Each golden text must also parse as a project config, so a format change is caught on
        // both the writing and the reading side.
        EXPECT_TRUE(services::project_config::parse_project_config_toml(text)) << id;
    }
}

TEST_F(ProjectTemplates, SeedFilesAndTheirByteCounts) {
    // Pairs each seed file's relative path with its byte count, in order, so size checks catch
    // text changes without spelling the texts out. With project name Name, Chapter 1.md is "#
    // Name" plus two newlines: 6 + 2 = 8 bytes.
    auto sizes = [](std::string_view id, bool zh) {
        std::vector<std::pair<std::string, size_t>> out;
        for (const auto& s : builtin_seed_files(id, zh, "Name", "2024-02-29")) out.emplace_back(s.path, s.text.size());
        return out;
    };
    using V = std::vector<std::pair<std::string, size_t>>;
    // Blank seeds nothing, blog keeps its empty drafts folder through a zero-byte .gitkeep, and
    // the journal file is named after the date argument.
    EXPECT_EQ(sizes("blank", false), V{});
    EXPECT_EQ(sizes("novel", false), (V{{"Chapter 1.md", 8}, {"Chapter 2.md", 13}, {"Chapter 3.md", 13}}));
    EXPECT_EQ(sizes("long-novel", false),
              (V{{"Outline.md", 84}, {"Characters.md", 134}, {"Worldbuilding.md", 75}, {"Volume 1/Chapter 1.md", 13},
                 {"Volume 1/Chapter 2.md", 13}, {"Volume 1/Chapter 3.md", 13}, {"Volume 2/Chapter 4.md", 13},
                 {"Volume 2/Chapter 5.md", 13}}));
    EXPECT_EQ(sizes("long-novel", true),
              (V{{"大纲.md", 83}, {"人物设定.md", 122}, {"世界观.md", 88}, {"第一卷/第一章.md", 13}, {"第一卷/第二章.md", 13},
                 {"第一卷/第三章.md", 13}, {"第二卷/第四章.md", 13}, {"第二卷/第五章.md", 13}}));
    EXPECT_EQ(sizes("short-story", false), (V{{"Manuscript.md", 8}, {"Notes.md", 90}}));
    EXPECT_EQ(sizes("short-story", true), (V{{"正文.md", 8}, {"创作笔记.md", 91}}));
    EXPECT_EQ(sizes("screenplay", false), (V{{"Cast.md", 90}, {"Act 1.md", 51}, {"Act 2.md", 51}, {"Act 3.md", 51}}));
    EXPECT_EQ(sizes("screenplay", true), (V{{"人物表.md", 99}, {"第一幕.md", 61}, {"第二幕.md", 61}, {"第三幕.md", 61}}));
    EXPECT_EQ(sizes("blog", false), (V{{"posts/first-post.md", 17}, {"drafts/.gitkeep", 0}}));
    EXPECT_EQ(sizes("blog", true), (V{{"posts/第一篇.md", 13}, {"drafts/.gitkeep", 0}}));
    EXPECT_EQ(sizes("journal", true), (V{{"2024-02-29.md", 14}}));
    // The character sheet field ends in a full-width colon followed directly by a newline, and
    // this exact fragment must stay.
    for (const auto& s : builtin_seed_files("long-novel", true, "N", "d")) {
        if (s.path == "人物设定.md") {
            EXPECT_NE(s.text.find("**姓名**：\n"), std::string::npos);
        }
    }
}

TEST_F(ProjectTemplates, JournalDateIsTheUtcCalendarDate) {
    using namespace std::chrono;
    // utc_date formats the UTC day of a system-clock time point, so one minute before midnight
    // still gives the same day.
    EXPECT_EQ(utc_date(sys_days{2024y / February / 29} + 23h + 59min), "2024-02-29");
    // 07:00 on 15 December eight hours ahead of UTC is still 14 December in UTC.
    EXPECT_EQ(utc_date(sys_days{2025y / December / 14} + 23h), "2025-12-14");
    // A time before the epoch comes out as the epoch day.
    EXPECT_EQ(utc_date(sys_days{1969y / July / 20}), "1970-01-01");
}

// ---- creating a project

TEST_F(ProjectTemplates, CreateFromBuiltinsInEitherLanguage) {
    // Locales whose language part is zh, in any case and with a hyphen or an underscore, pick the
    // Chinese files. Each run uses a fresh project name, so the target folder never clashes.
    for (const std::string locale : {"zh-CN", "zh", "ZH-TW", "zh_Hant"}) {
        auto made = create_project_from_template("novel", "N-" + locale, path("p").string(), locale);
        ASSERT_TRUE(made) << error_of(made);
        EXPECT_TRUE(fs::exists(fs::path(*made) / "第一章.md")) << locale;
    }
    // Any other locale, including an empty one, falls back to English, and the first chapter holds
    // a heading with the project name.
    for (const std::string locale : {"en", "en-US", "fr", ""}) {
        auto made = create_project_from_template("novel", "E-" + locale, path("p").string(), locale);
        ASSERT_TRUE(made) << error_of(made);
        EXPECT_EQ(read_file(fs::path(*made) / "Chapter 1.md"), "# E-" + locale + "\n\n");
    }
    auto blog = create_project_from_template("blog", "Blog", path("p").string(), "en");
    ASSERT_TRUE(blog);
    // The project is a folder named after it inside the parent, and the call returns that folder's
    // path.
    EXPECT_EQ(*blog, (path("p") / "Blog").string());
    EXPECT_EQ(fs::file_size(path("p/Blog/drafts/.gitkeep")), 0u);
    EXPECT_EQ(read_file(path("p/Blog/posts/first-post.md")), "# My First Post\n\n");
    // Creating the same name again is refused rather than merged into the existing folder.
    EXPECT_EQ(error_of(create_project_from_template("blog", "Blog", path("p").string(), "en")),
              "Invalid input: Directory already exists: " + (path("p") / "Blog").string());
}

TEST_F(ProjectTemplates, ProjectNameIsEscapedAndReadsBack) {
    // Quotes and backslashes in the name must survive TOML escaping, while the folder itself uses
    // the raw name.
    const std::string name = "Say \"hi\" \\ back";
    auto made = create_project_from_template("blank", name, path("p").string(), "en");
    ASSERT_TRUE(made) << error_of(made);
    auto config = services::project_config::parse_project_config_toml(read_file(path("p") / name / ".quillory/project.toml"));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->project.name, name);
    // Blank seeds no files, so .quillory is the only entry in the new folder.
    EXPECT_EQ(fs::directory_iterator(path("p") / name)->path().filename(), ".quillory");
}

TEST_F(ProjectTemplates, CreateFromAUserTemplate) {
    // A user template is its store folder copied as it stands, minus template.toml. project.toml
    // is rewritten, so the comment and the unknown key vanish and only the new name is kept.
    write_file(store() / "kit" / "template.toml", "id = \"kit\"\nname = \"Kit\"\n");
    write_file(store() / "kit" / ".quillory" / "project.toml", "# note\n[project]\nname = \"Old\"\nextra_key = 1\n");
    write_file(store() / "kit" / "ch1.md", "one");
    write_file(store() / "kit" / "notes" / "a.md", "a");
    auto made = create_project_from_template("kit", "Fresh", path("p").string(), "zh-CN");
    ASSERT_TRUE(made) << error_of(made);
    const fs::path p = path("p/Fresh");
    EXPECT_EQ(read_file(p / "ch1.md"), "one");
    EXPECT_EQ(read_file(p / "notes/a.md"), "a");
    EXPECT_FALSE(fs::exists(p / "template.toml"));
    const std::string toml = read_file(p / ".quillory/project.toml");
    EXPECT_NE(toml.find("name = \"Fresh\""), std::string::npos) << toml;
    EXPECT_EQ(toml.find("# note"), std::string::npos);
    EXPECT_EQ(toml.find("extra_key"), std::string::npos);

    // An uppercase id fails validation, and the folder X is checked to exist and be empty
    // afterwards.
    EXPECT_EQ(error_of(create_project_from_template("Novel", "X", path("p").string(), "en")),
              "Invalid input: Invalid template id: Novel");
    EXPECT_TRUE(fs::is_empty(path("p/X")));
    // An unknown but valid id is reported through the missing .quillory folder at its would-be
    // store path.
    EXPECT_EQ(error_of(create_project_from_template("none", "Y", path("p").string(), "en")),
              "File not found: Template .quillory dir not found: " + (store() / "none" / ".quillory").string());
}

// ---- listing

TEST_F(ProjectTemplates, ListBuiltinsThenReadableUserTemplates) {
    // The built-ins come first in this order, and a star would mark a user template, of which none
    // exist yet.
    auto only = list_templates();
    ASSERT_TRUE(only);
    std::vector<std::string> ids;
    for (const auto& t : *only) ids.push_back(t.id + (t.builtin ? "" : "*"));
    EXPECT_EQ(ids, (std::vector<std::string>{"blank", "novel", "long-novel", "short-story", "screenplay", "blog", "journal"}));

    // Of the four entries only mine is listed. broken lacks a name, latin1 is not valid UTF-8, and
    // a template.toml directly in the store root is no template folder. The id comes from the file
    // rather than the folder, so a user novel can sit beside the built-in one.
    write_file(store() / "mine" / "template.toml", "id = \"novel\"\nname = \"My novel\"\n");
    write_file(store() / "broken" / "template.toml", "id = \"broken\"\n");
    write_file(store() / "latin1" / "template.toml", "id = \"latin1\"\nname = \"Caf\xe9\"\n");
    write_file(store() / "template.toml", "id = \"loose\"\nname = \"Loose\"\n");
    auto listed = list_templates();
    ASSERT_TRUE(listed) << error_of(listed);
    ASSERT_EQ(listed->size(), 8u);
    EXPECT_EQ(listed->back(), (TemplateInfo{"novel", "My novel", "", "custom", false}));
}

// ---- saving a project as a template

TEST_F(ProjectTemplates, SaveProjectAsTemplate) {
    write_file(path("plain/a.md"), "x");
    // A folder without .quillory is refused before anything is written.
    EXPECT_EQ(error_of(save_project_as_template(path("plain").string(), "X")),
              "Invalid input: Not a Quillory project (no .quillory directory)");

    const fs::path p = project();
    // Top-level .git and .DS_Store are left out, while a nested hidden file is kept. The stale
    // template.toml is rewritten from the new name.
    write_file(p / ".git/HEAD", "ref");
    write_file(p / ".DS_Store", "x");
    write_file(p / "chapters/.notes", "hidden inside");
    write_file(p / "template.toml", "id = \"stale\"\nname = \"Stale\"\n");
    auto saved = save_project_as_template(p.string(), "My Novel");
    ASSERT_TRUE(saved) << error_of(saved);
    EXPECT_EQ(*saved, (TemplateInfo{"my-novel", "My Novel", "", "custom", false}));
    const fs::path t = store() / "my-novel";
    EXPECT_EQ(read_file(t / "template.toml"), "id = \"my-novel\"\nname = \"My Novel\"\ndescription = \"\"\ncategory = \"custom\"\n");
    EXPECT_EQ(read_file(t / "chapters/.notes"), "hidden inside");
    EXPECT_TRUE(fs::exists(t / ".quillory/project.toml"));
    EXPECT_FALSE(fs::exists(t / ".git"));
    EXPECT_FALSE(fs::exists(t / ".DS_Store"));

    // A name that slugs to an existing id is refused, and so is one whose slug is not a valid id.
    EXPECT_EQ(error_of(save_project_as_template(p.string(), "my novel")), "Invalid input: Template 'my-novel' already exists");
    EXPECT_EQ(error_of(save_project_as_template(p.string(), "人物")), "Invalid input: Invalid template id: 人物");
}

TEST_F(ProjectTemplates, SavingNeverCopiesTheStoreIntoItselfAndCleansUpAFailure) {
    const fs::path p = project();
    write_file(p / "a.md", "a");
    ::setenv("QUILLORY_TEMPLATES_DIR", (p / "tpl").c_str(), 1);
    write_file(p / "tpl" / "old" / "template.toml", "id = \"old\"\nname = \"Old\"\n");
    auto saved = save_project_as_template(p.string(), "Kit");
    ASSERT_TRUE(saved) << error_of(saved);
    EXPECT_EQ(read_file(p / "tpl/kit/a.md"), "a");
    EXPECT_FALSE(fs::exists(p / "tpl/kit/tpl"));

    // A dangling link cannot be copied: the half-made template is removed, its id free again.
    fs::create_symlink(p / "gone", p / "dangling.md");
    auto failed = save_project_as_template(p.string(), "Kit 2");
    EXPECT_TRUE(error_of(failed).starts_with("IO error: ")) << error_of(failed);
    // Kit 2 slugs to kit-2.
    EXPECT_FALSE(fs::exists(p / "tpl/kit-2"));
}

// ---- importing archives

TEST_F(ProjectTemplates, ImportsAFolderArchiveIgnoringMacMetadata) {
    // All entries share the Novel Kit top folder. The archive holds no template.toml, yet one is
    // written, and the __MACOSX tree is skipped.
    const fs::path zip = python_zip("Novel Kit.zip", R"(
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('Novel Kit/.quillory/project.toml', '[project]\nname = "Kit"\n')
    z.writestr('Novel Kit/chapters/', '')
    z.writestr('Novel Kit/chapters/one.md', '# One\n')
    z.writestr('__MACOSX/Novel Kit/._one.md', 'junk')
)");
    auto imported = import_template_zip(zip.string());
    ASSERT_TRUE(imported) << error_of(imported);
    EXPECT_EQ(*imported, (TemplateInfo{"novel-kit", "Novel Kit", "", "custom", false}));
    EXPECT_EQ(read_file(store() / "novel-kit/chapters/one.md"), "# One\n");
    EXPECT_FALSE(fs::exists(store() / "novel-kit/__MACOSX"));
    EXPECT_TRUE(fs::exists(store() / "novel-kit/template.toml"));
    // Importing the same archive twice is refused by id, and neither run leaves a staging folder
    // behind.
    EXPECT_EQ(error_of(import_template_zip(zip.string())), "Invalid input: Template 'novel-kit' already exists");
    EXPECT_FALSE(staging_left());
}

TEST_F(ProjectTemplates, ImportRefusals) {
    // Each archive starts with a .quillory entry so it would pass the root check, and the single
    // extra entry carries the fault.
    const std::string head = "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n    z.writestr('.quillory/project.toml', '')\n";
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"unsafe-dots", head + "    z.writestr('../evil.txt', 'x')\n", "Invalid input: Template zip contains unsafe path: ../evil.txt"},
        {"unsafe-abs", head + "    z.writestr(zipfile.ZipInfo('/etc/x'), 'x')\n", "Invalid input: Template zip contains unsafe path: /etc/x"},
        {"unsafe-drive", head + "    z.writestr(zipfile.ZipInfo('C:\\\\x'), 'x')\n", "Invalid input: Template zip contains unsafe path: C:\\x"},
        {"unsafe-climb", head + "    z.writestr('a/../../b', 'x')\n", "Invalid input: Template zip contains unsafe path: a/../../b"},
        {"bzip2", head + "    z.writestr('a.md', 'x', compress_type=zipfile.ZIP_BZIP2)\n",
         "Invalid template zip: unsupported Zip archive: Compression method not supported"},
        {"too-many", head + "    for i in range(2048): z.writestr(f'f{i}.md', '')\n",
         "Invalid input: Template zip has too many entries: 2049"},
        {"declared-too-big", head + "    z.writestr('a.bin', b'\\0' * (52428800 + 1))\n",
         "Invalid input: Template zip is too large after extraction"},
        {"no-root", "with zipfile.ZipFile(out, 'w') as z:\n    z.writestr('.quillory/project.toml', '')\n",
         "Invalid input: Zip must contain a .quillory directory or template.toml"},
        {"bad-id", "with zipfile.ZipFile(out, 'w') as z:\n    z.writestr('template.toml', 'id = \"Bad Id\"\\nname = \"B\"\\n')\n",
         "Invalid input: Invalid template id: Bad Id"},
    };
    // Every refusal must also remove its staging folder, and the store is never created.
    for (const auto& [name, script, expected] : cases) {
        const fs::path zip = python_zip(name + ".zip", script);
        EXPECT_EQ(error_of(import_template_zip(zip.string())), expected) << name;
        EXPECT_FALSE(staging_left()) << name;
    }
    EXPECT_FALSE(fs::exists(store())) << "no refusal touched the store";
}

TEST_F(ProjectTemplates, ImportAcceptsTheLimitsZip64AndWindowsSeparators) {
    // This archive sits exactly at both limits. It holds 1 + 1 + 1 + 2044 + 1 = 2048 entries, and
    // 4 + 1 + 52428795 = 52428800 content bytes, while the refusals fail at 2049 entries and one
    // byte more. The backslash becomes a folder, and a/../c.md resolves to c.md inside the root.
    const fs::path full = python_zip("Full.zip", R"(
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('.quillory/project.toml', '')
    z.writestr('a\\b.md', 'back')
    z.writestr('a/../c.md', 'c')
    for i in range(2044): z.writestr(f'f/{i}.md', '')
    z.writestr('exact.bin', b'\0' * (52428800 - 4 - 1))
)");
    auto imported = import_template_zip(full.string());
    ASSERT_TRUE(imported) << error_of(imported);
    EXPECT_EQ(read_file(store() / "full/a/b.md"), "back");
    EXPECT_EQ(read_file(store() / "full/c.md"), "c");

    // Zip64 fields are forced even on small entries, so the reader must cope with them where they
    // are not needed.
    const fs::path z64 = python_zip("Wide.zip", R"(
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED, allowZip64=True) as z:
    with z.open('.quillory/project.toml', 'w', force_zip64=True) as f: f.write(b'[project]\n')
    with z.open('big.md', 'w', force_zip64=True) as f: f.write(b'wide')
)");
    auto wide = import_template_zip(z64.string());
    ASSERT_TRUE(wide) << error_of(wide);
    EXPECT_EQ(read_file(store() / "wide/big.md"), "wide");
}

TEST_F(ProjectTemplates, ImportRefusesLinksPasswordsDamageAndLies) {
    // `zip` makes the link and the encrypted entry as other tools do.
    write_file(path("src/.quillory/project.toml"), "");
    write_file(path("src/a.md"), "secret");
    fs::create_symlink("a.md", path("src/link.md"));
    auto run = [&](std::vector<std::string> argv) {
        auto r = quillory_test::run_process(argv, {.cwd = path("src")});
        ASSERT_EQ(r.status, 0) << r.err;
    };
    // -y stores the link itself rather than its target, so the archive holds a real symlink entry.
    run({"zip", "-q", "-y", path("link.zip").string(), ".quillory/project.toml", "link.md"});
    EXPECT_EQ(error_of(import_template_zip(path("link.zip").string())),
              "Invalid input: Template zip contains unsupported symlink: link.md");
    // -P encrypts the listed entries with the given password.
    run({"zip", "-q", "-P", "pw", path("secret.zip").string(), ".quillory/project.toml", "a.md"});
    EXPECT_EQ(error_of(import_template_zip(path("secret.zip").string())),
              "Invalid template zip: unsupported Zip archive: Password required to decrypt file");

    // A flipped byte in a stored entry's content fails its checksum.
    const fs::path flipped = python_zip("flipped.zip", R"(
with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as z:
    z.writestr('.quillory/project.toml', '')
    z.writestr('a.md', 'HELLO-HELLO-HELLO')
data = bytearray(open(out, 'rb').read())
i = data.index(b'HELLO-HELLO-HELLO')
data[i] ^= 0x20
open(out, 'wb').write(data)
)");
    EXPECT_EQ(error_of(import_template_zip(flipped.string())), "IO error: Invalid checksum");

    // An entry that declares 10 bytes but inflates to 60 MiB stops at what it declared.
    const fs::path lie = python_zip("lie.zip", R"(
import struct
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('.quillory/project.toml', '')
    z.writestr('bomb.bin', b'\0' * (60 * 1024 * 1024))
data = bytearray(open(out, 'rb').read())
first = data.index(b'bomb.bin')
struct.pack_into('<I', data, first - 30 + 22, 10)
second = data.index(b'bomb.bin', first + 1)
struct.pack_into('<I', data, second - 46 + 24, 10)
open(out, 'wb').write(data)
)");
    // The two offsets land on the uncompressed-size field of the local header and of the central
    // directory record. Both now claim 10 bytes, so inflating past that counts as too large.
    EXPECT_EQ(error_of(import_template_zip(lie.string())), "Invalid input: Template zip is too large after extraction");

    write_file(path("not.zip"), "not an archive at all");
    // Plain text has no end-of-central-directory record, so it fails as an invalid archive.
    EXPECT_EQ(error_of(import_template_zip(path("not.zip").string())),
              "Invalid template zip: invalid Zip archive: Could not find EOCD");
    // A missing file is reported as file not found with its path, and none of these failures leave
    // staging or a store behind.
    EXPECT_EQ(error_of(import_template_zip(path("missing.zip").string())), "File not found: " + path("missing.zip").string());
    EXPECT_FALSE(staging_left());
    EXPECT_FALSE(fs::exists(store()));
}

}  // namespace
