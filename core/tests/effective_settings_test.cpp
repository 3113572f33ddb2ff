// The settings in force for a folder, computed by get_effective_settings from a real
// settings.json and a real project.toml: which level supplies each field, the font-size
// clamp, the plugin-map union, and project files that do not count as a project.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "invoke_by_name.h"
#include "services/portable.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using quillory_test::invoke_by_name;

// This head is prepended to each overlay text so that project.toml has its identity table; only
// the unparsable case is written without it.
constexpr const char* kProjectHead = "[project]\nname = \"Saga\"\n";

// One row of the parameterised suite. expected must list keys in the order the command returns
// them, because results are compared as dumped text.
struct Case {
    const char* name;
    std::optional<std::string> global;   // settings.json text, none: no file
    std::optional<std::string> project;  // project.toml text, none: no file
    bool pass_dir;                       // dirPath given, else null
    const char* expected;                // compact JSON of the result
};

// This is the answer when no file supplies anything: built-in defaults, an empty plugin map and
// is_project_scoped false. Three cases expect exactly this, including a folder without
// project.toml and a settings.json with a trailing comma.
const char* kFresh =
    R"({"view":{"sort_mode":"numeric-asc","show_hidden_files":false,"wrap_file_names":false,"sidebar_font_size":14},)"
    R"("new_file":{"template":"第{N}章-{title}","detect_from_folder":true,"auto_rename_from_h1":true,"default_dir":null,"last_used_dir":null},)"
    R"("plugins":{"enabled":{}},"is_project_scoped":false})";

// A project field wins whenever it is present, even as "" or equal to the global value. In
// ProjectFieldsWinEvenEmptyOrEqual, sort_mode becomes "" over the global "name-asc", while
// last_used_dir, absent from the project, comes from the global "/g". Plugin maps merge key by
// key, with the project's B = true replacing the global false. An empty project text still makes a
// project once the head is added, so is_project_scoped turns true with no field changed.
const Case kCases[] = {
    {"FreshInstallNoFolder", std::nullopt, std::nullopt, false, kFresh},
    {"FolderWithoutProjectFile", std::nullopt, std::nullopt, true, kFresh},
    {"GlobalOnly",
     R"({"view":{"sort_mode":"name-asc","sidebar_font_size":16},"new_file":{"default_dir":"/books"},"plugins":{"enabled":{"a":false}}})",
     std::nullopt, false,
     R"({"view":{"sort_mode":"name-asc","show_hidden_files":false,"wrap_file_names":false,"sidebar_font_size":16},)"
     R"("new_file":{"template":"第{N}章-{title}","detect_from_folder":true,"auto_rename_from_h1":true,"default_dir":"/books","last_used_dir":null},)"
     R"("plugins":{"enabled":{"a":false}},"is_project_scoped":false})"},
    {"ProjectWithoutOverlayTakesGlobal", R"({"view":{"show_hidden_files":true}})", "", true,
     R"({"view":{"sort_mode":"numeric-asc","show_hidden_files":true,"wrap_file_names":false,"sidebar_font_size":14},)"
     R"("new_file":{"template":"第{N}章-{title}","detect_from_folder":true,"auto_rename_from_h1":true,"default_dir":null,"last_used_dir":null},)"
     R"("plugins":{"enabled":{}},"is_project_scoped":true})"},
    {"ProjectFieldsWinEvenEmptyOrEqual",
     R"({"view":{"sort_mode":"name-asc","wrap_file_names":true},"new_file":{"template":"G","last_used_dir":"/g"}})",
     "[view]\nsort_mode = \"\"\nwrap_file_names = true\n[new_file]\ntemplate = \"P-{N}\"\ndetect_from_folder = false\n", true,
     R"({"view":{"sort_mode":"","show_hidden_files":false,"wrap_file_names":true,"sidebar_font_size":14},)"
     R"("new_file":{"template":"P-{N}","detect_from_folder":false,"auto_rename_from_h1":true,"default_dir":null,"last_used_dir":"/g"},)"
     R"("plugins":{"enabled":{}},"is_project_scoped":true})"},
    {"PluginMapsUniteProjectWins", R"({"plugins":{"enabled":{"A":true,"B":false}}})",
     "[plugins.enabled]\nB = true\nC = false\n", true,
     R"({"view":{"sort_mode":"numeric-asc","show_hidden_files":false,"wrap_file_names":false,"sidebar_font_size":14},)"
     R"("new_file":{"template":"第{N}章-{title}","detect_from_folder":true,"auto_rename_from_h1":true,"default_dir":null,"last_used_dir":null},)"
     R"("plugins":{"enabled":{"A":true,"B":true,"C":false}},"is_project_scoped":true})"},
    {"UnparsableProjectCountsAsNoProject", R"({"view":{"sort_mode":"name-desc"}})", "[project\nname=", true,
     R"({"view":{"sort_mode":"name-desc","show_hidden_files":false,"wrap_file_names":false,"sidebar_font_size":14},)"
     R"("new_file":{"template":"第{N}章-{title}","detect_from_folder":true,"auto_rename_from_h1":true,"default_dir":null,"last_used_dir":null},)"
     R"("plugins":{"enabled":{}},"is_project_scoped":false})"},
    {"MalformedGlobalReadsAsDefaults", R"({"view":{"sort_mode":"name-asc"},})", std::nullopt, false, kFresh},
};

// Lets gtest print a parameter by its name in failure output instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Each test gets its own temporary folder. SetUp points the data root at its data subfolder, so
// settings.json is looked for only there.
class EffectiveSettings : public ::testing::TestWithParam<Case> {
protected:
    quillory_test::TempDir dir;
    void SetUp() override {
        quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = dir / "data"});
    }
};

TEST_P(EffectiveSettings, ResolvesEachFieldFromTheFirstLevelThatHasIt) {
    const Case& c = GetParam();
    if (c.global) quillory_test::write_file(dir / "data" / "settings.json", *c.global);
    const fs::path project = dir / "book";
    fs::create_directories(project);
    // A project file that holds more than the overlay keeps its own identity table.
    if (c.project) {
        // Only a text starting with "[project" is written unchanged, so the broken case is not
        // given a valid identity table in front.
        const bool broken = c.project->starts_with("[project");
        quillory_test::write_file(project / ".quillory" / "project.toml", broken ? *c.project : kProjectHead + *c.project);
    }
    const auto [ok, result] =
        invoke_by_name("get_effective_settings", {{"dirPath", c.pass_dir ? Json(project.string()) : Json(nullptr)}});
    ASSERT_TRUE(ok) << result;
    // Both sides are ordered JSON, so comparing dumps checks key order as well as values.
    EXPECT_EQ(result.dump(), Json::parse(c.expected).dump());
    // Reading never writes.
    EXPECT_EQ(fs::exists(dir / "data" / "settings.json"), c.global.has_value());
}

// The case name becomes the test name, so each one must be a valid gtest identifier.
INSTANTIATE_TEST_SUITE_P(Cases, EffectiveSettings, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The clamp applies to whichever level supplied the size; the stored value stays.
TEST(EffectiveSettingsClamp, SidebarFontSizeIsClampedWhereverItCameFrom) {
    // Each row gives the global size, the project size and the expected result; an absent size
    // means that level leaves it out. The rows bound the clamp at 12 and 18: 8 and 0 give 12, 40
    // and 65535 give 18, and 13 stays. The project's 11 beats the global 20 and is then raised to
    // 12.
    struct Row {
        std::optional<int> global, project;
        int expected;
    };
    const Row rows[] = {{16, 40, 18}, {8, std::nullopt, 12}, {12, std::nullopt, 12}, {std::nullopt, 18, 18},
                        {13, std::nullopt, 13}, {0, std::nullopt, 12}, {65535, std::nullopt, 18}, {20, 11, 12}};
    for (const Row& row : rows) {
        quillory_test::TempDir dir;
        // A fresh folder and data root for each row keep one row's files from reaching the next.
        quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = dir / "data"});
        if (row.global)
            quillory_test::write_file(dir / "data" / "settings.json",
                                      fmt::format(R"({{"view":{{"sidebar_font_size":{}}}}})", *row.global));
        // project.toml is always written with its head, so the folder is always a project. When
        // the row has no project size, the global value must come through.
        std::string toml = kProjectHead;
        if (row.project) toml += fmt::format("[view]\nsidebar_font_size = {}\n", *row.project);
        quillory_test::write_file(dir / "p" / ".quillory" / "project.toml", toml);
        const auto before = quillory_test::read_file(dir / "p" / ".quillory" / "project.toml");

        const auto [ok, result] = invoke_by_name("get_effective_settings", {{"dirPath", (dir / "p").string()}});
        ASSERT_TRUE(ok) << result;
        EXPECT_EQ(result["view"]["sidebar_font_size"], row.expected)
            << "global " << row.global.value_or(-1) << ", project " << row.project.value_or(-1);
        // The clamp touches only the answer: project.toml must stay byte for byte as written.
        EXPECT_EQ(quillory_test::read_file(dir / "p" / ".quillory" / "project.toml"), before);
    }
}

}  // namespace
