// project.toml: defaults, the fixed layout written back, the reader's caret-form
// errors, the string and key forms of the writer, and the file's load and save.
#include <thread>

#include <gtest/gtest.h>

#include "models/toml_io.h"
#include "services/project_config.h"
#include "test_support.h"

namespace fs = std::filesystem;
namespace pc = quillory_lib::services::project_config;
using quillory_lib::models::project::ProjectConfig;
using quillory_test::read_file;
using quillory_test::TempDir;
using quillory_test::write_file;

namespace {

// The golden folder is found from this source file's own path through __FILE__, so the cases load
// whatever working directory the test binary runs from.
const fs::path kGolden = fs::path(__FILE__).parent_path() / "golden" / "project";

// Returns only the direct entries of folder whose full path ends with suffix, with no recursion.
// They are sorted because directory_iterator gives no fixed order, and this keeps the runs and
// failure reports stable.
std::vector<fs::path> cases_in(const fs::path& folder, const std::string& suffix) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().string().ends_with(suffix)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Each NAME.in.toml is read and written back as NAME.out.toml, and the written text
// reads back as the same record.
TEST(ProjectToml, GoldenFilesAreWrittenBackInTheFixedLayout) {
    const auto inputs = cases_in(kGolden / "rewrite", ".in.toml");
    // The floor of six cases makes the test fail when the folder is empty or misplaced, instead of
    // passing with no iterations.
    ASSERT_GE(inputs.size(), 6u);
    for (const auto& in : inputs) {
        const std::string name = in.filename().string();
        SCOPED_TRACE(name);
        auto config = pc::parse_project_config_toml(read_file(in));
        ASSERT_TRUE(config.has_value()) << config.error();
        auto text = pc::serialize_project_config_toml(*config);
        ASSERT_TRUE(text.has_value());
        // The 8 characters cut from the end are ".in.toml", so "minimal.in.toml" is compared with
        // "minimal.out.toml".
        const auto out = in.parent_path() / (name.substr(0, name.size() - 8) + ".out.toml");
        EXPECT_EQ(*text, read_file(out));
        // Reading the written text must give a record equal to the first one read, so the fixed
        // layout loses nothing that the reader keeps.
        auto again = pc::parse_project_config_toml(*text);
        ASSERT_TRUE(again.has_value()) << again.error();
        EXPECT_EQ(*again, *config);
    }
}

TEST(ProjectToml, MinimalFileReadsWithEveryDefault) {
    auto config = pc::parse_project_config_toml(read_file(kGolden / "rewrite" / "minimal.in.toml"));
    ASSERT_TRUE(config.has_value());
    // The whole record is compared with a default-constructed one that has only the name set, so
    // every field absent from the minimal file must come out at its default. The checks that
    // follow pin what those defaults are.
    ProjectConfig expected;
    expected.project.name = "My Novel";
    EXPECT_EQ(*config, expected);
    EXPECT_EQ(config->project.project_type, "novel");
    EXPECT_EQ(config->project.version, "0.1.0");
    EXPECT_EQ(config->writing.daily_goal, 2000u);
    EXPECT_EQ(config->writing.auto_save_minutes, 5u);

    // An explicit daily_goal of 0 is kept rather than replaced by 2000, while the missing
    // auto_save_minutes still takes 5, so defaults fill in key by key, not table by table.
    auto partial = pc::parse_project_config_toml("[project]\nname = \"a\"\n[writing]\ndaily_goal = 0\n");
    ASSERT_TRUE(partial.has_value());
    EXPECT_EQ(partial->writing.daily_goal, 0u);
    EXPECT_EQ(partial->writing.auto_save_minutes, 5u);
}

// Each NAME.toml fails to read with exactly the text of NAME.err.
TEST(ProjectToml, GoldenErrorTexts) {
    // The suffix ".toml" picks the inputs only; their ".err" partners do not match it.
    const auto inputs = cases_in(kGolden / "errors", ".toml");
    ASSERT_GE(inputs.size(), 15u);
    for (const auto& in : inputs) {
        SCOPED_TRACE(in.filename().string());
        auto config = pc::parse_project_config_toml(read_file(in));
        ASSERT_FALSE(config.has_value());
        // It is copied because replace_extension changes the path in place and the loop variable
        // is const; "x.toml" becomes "x.err".
        auto expected = in;
        EXPECT_EQ(config.error(), read_file(expected.replace_extension(".err")));
    }
}

TEST(ProjectToml, SyntaxErrorsKeepTheReadersReasonInTheCaretForm) {
    auto config = pc::parse_project_config_toml("[project]\nnam e = \"a\"\n");
    ASSERT_FALSE(config.has_value());
    const std::string& text = config.error();
    EXPECT_TRUE(text.starts_with("TOML parse error at line 2, column ")) << text;
    EXPECT_NE(text.find("\n  |\n2 | nam e = \"a\"\n  |"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\n")) << text;
}

TEST(ProjectToml, HostileNestingIsAnErrorNotACrash) {
    for (const std::string& text : {"a = " + std::string(100000, '[') + std::string(100000, ']') + "\n",
                                    [] {
                                        std::string t = "x = {";
                                        for (int i = 0; i < 100000; ++i) t += "a={";
                                        return t;
                                    }()}) {
        auto config = pc::parse_project_config_toml(text);
        ASSERT_FALSE(config.has_value());
        EXPECT_TRUE(config.error().starts_with("TOML parse error at line 1, column ")) << config.error().substr(0, 200);
    }
}

TEST(ProjectToml, StringsAndKeysTakeTheFormTheirContentAsks) {
    struct Case {
        std::string value;
        std::string written;
    };
    const std::vector<Case> cases = {
        {R"(C:\Users\me\Novel)", R"('C:\Users\me\Novel')"},
        {R"(it's C:\x)", R"('''it's C:\x''')"},
        {"C:\\a\nline", "'''\nC:\\a\nline'''"},
        {R"(C:\ends with quote')", R"("C:\\ends with quote'")"},
        {"C:\\x\x01", R"("C:\\x\u0001")"},
        {R"(a '''run''' C:\)", R"("a '''run''' C:\\")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {"tab\there", R"("tab\there")"},
        {"one\ntwo\r", "\"\"\"\none\ntwo\\r\"\"\""},
        {"bell\x07 del\x7f", R"("bell\u0007 del\u007F")"},
        {"长夜", "\"长夜\""},
        {"", "\"\""},
    };
    // Each value is used at once as a string (the name and the directory) and as a table key (the
    // plugin name), so one round trip covers the writer's string and key paths.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(quillory_lib::models::toml_io::string_literal(c.value), c.written);
        ProjectConfig config;
        config.project.name = c.value;
        config.new_file.default_dir = c.value;
        config.plugins.enabled[c.value] = true;
        auto text = pc::serialize_project_config_toml(config);
        ASSERT_TRUE(text.has_value());
        // The name line must carry exactly the string_literal text, which shows that the
        // serializer uses the same quoting.
        EXPECT_NE(text->find("\nname = " + c.written + "\n"), std::string::npos) << *text;
        auto back = pc::parse_project_config_toml(*text);
        ASSERT_TRUE(back.has_value()) << back.error() << "\n" << *text;
        EXPECT_EQ(*back, config);
    }
    // A key of letters, digits, '-' and '_' like this one stays bare. A dot would split the key
    // into a path, so it is quoted, and an empty key is quoted too.
    EXPECT_EQ(quillory_lib::models::toml_io::key_text("canvas-2_x"), "canvas-2_x");
    EXPECT_EQ(quillory_lib::models::toml_io::key_text("a.b"), "\"a.b\"");
    EXPECT_EQ(quillory_lib::models::toml_io::key_text(""), "\"\"");
}

// The wire JSON always carries project (with project_type under "type"), outline and writing. view
// and active_image_host_id appear only once they differ from their defaults, and they come after
// writing.
TEST(ProjectToml, JsonFormLeavesDefaultOverlaysOut) {
    ProjectConfig config;
    config.project.name = "n";
    EXPECT_EQ(quillory_lib::models::wire::to_compact(quillory_lib::models::wire::write(config)),
              R"({"project":{"name":"n","type":"novel","version":"0.1.0"},"outline":{"order":[]},)"
              R"("writing":{"daily_goal":2000,"auto_save_minutes":5}})");
    config.view.sort_mode = "name-asc";
    config.active_image_host_id = "h";
    EXPECT_EQ(quillory_lib::models::wire::to_compact(quillory_lib::models::wire::write(config)),
              R"({"project":{"name":"n","type":"novel","version":"0.1.0"},"outline":{"order":[]},)"
              R"("writing":{"daily_goal":2000,"auto_save_minutes":5},"view":{"sort_mode":"name-asc"},)"
              R"("active_image_host_id":"h"})");
}

TEST(ProjectToml, SeedFileCopiesPathAndTakesContent) {
    std::string content = "# Chapter 1\n";
    // The path is passed as a literal and copied into the pair, and the content is moved in; the
    // pair keeps the order path, then content.
    auto seed = pc::make_seed_file("Volume 1/Chapter 1.md", std::move(content));
    EXPECT_EQ(seed.first, "Volume 1/Chapter 1.md");
    EXPECT_EQ(seed.second, "# Chapter 1\n");
}

TEST(ProjectTomlFile, LoadSaveAndTheirErrors) {
    TempDir dir;
    const auto file = dir.path() / ".quillory" / "project.toml";
    // The project file always lives at <root>/.quillory/project.toml.
    EXPECT_EQ(pc::project_toml_path(dir.path()), file);

    auto missing = pc::load_project_config(dir.path());
    ASSERT_FALSE(missing.has_value());
    // A missing file is reported as "File not found" with the full path, not as an empty default
    // record.
    EXPECT_EQ(missing.error().to_string(), "File not found: " + file.string());

    ProjectConfig config;
    config.project.name = "Saved";
    ASSERT_TRUE(pc::save_project_config(dir.path(), config).has_value());
    // The file holds exactly the serializer's text, and no project.toml.quillory-tmp file is left
    // beside it after a successful save.
    EXPECT_EQ(read_file(file), *pc::serialize_project_config_toml(config));
    EXPECT_FALSE(fs::exists(dir.path() / ".quillory" / "project.toml.quillory-tmp"));
    EXPECT_EQ(pc::load_project_config(dir.path()).value(), config);

    write_file(file, "[project]\nname = 5\n");
    auto bad = pc::load_project_config(dir.path());
    ASSERT_FALSE(bad.has_value());
    // The loader puts its own "TOML parse error: " in front of the reader's caret text, which
    // starts with the same words, so the prefix appears twice. Column 8 is where the integer 5
    // starts.
    EXPECT_EQ(bad.error().to_string(),
              "TOML parse error: TOML parse error at line 2, column 8\n  |\n2 | name = 5\n  |        ^\n"
              "invalid type: integer `5`, expected a string\n");
    // An update of a file that does not read changes nothing.
    auto update = pc::update_project_config(dir.path(), [](ProjectConfig& c) { c.writing.daily_goal = 1; });
    ASSERT_FALSE(update.has_value());
    EXPECT_EQ(read_file(file), "[project]\nname = 5\n");

    // The byte 0xFF is not valid UTF-8, so loading fails as an IO error before any TOML parsing.
    write_file(file, "[project]\nname = \"\xFF\"\n");
    auto not_utf8 = pc::load_project_config(dir.path());
    ASSERT_FALSE(not_utf8.has_value());
    EXPECT_EQ(not_utf8.error().to_string(), "IO error: stream did not contain valid UTF-8");
}

// Six threads each make 20 updates, and each update adds its own key such as "p3-17". Exactly 120
// keys at the end means no update overwrote another's change. An ASSERT inside a thread lambda
// only returns from that lambda.
TEST(ProjectTomlFile, ConcurrentUpdatesKeepEveryChange) {
    TempDir dir;
    ProjectConfig config;
    config.project.name = "Busy";
    ASSERT_TRUE(pc::save_project_config(dir.path(), config).has_value());
    std::vector<std::thread> writers;
    for (int w = 0; w < 6; ++w)
        writers.emplace_back([&, w] {
            for (int r = 0; r < 20; ++r)
                ASSERT_TRUE(pc::update_project_config(dir.path(), [&](ProjectConfig& c) {
                                c.plugins.enabled["p" + std::to_string(w) + "-" + std::to_string(r)] = false;
                            }).has_value());
        });
    for (auto& t : writers) t.join();
    EXPECT_EQ(pc::load_project_config(dir.path())->plugins.enabled.size(), 120u);
}

}  // namespace
