// The settings write commands and project detection, called by name on real files in a
// temporary data root and project folder.
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "commands/settings.h"

#include "invoke_by_name.h"
#include "services/portable.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using quillory_test::invoke_by_name;
using quillory_test::read_file;
using quillory_test::write_file;

// Each test gets its own temporary folder: `data` stands for the application's data root holding
// settings.json, and `book` is a project whose config lives at .quillory/project.toml.
class SettingsCommands : public ::testing::Test {
protected:
    quillory_test::TempDir dir;
    fs::path data() const { return dir / "data"; }
    fs::path settings_file() const { return dir / "data" / "settings.json"; }
    fs::path project() const { return dir / "book"; }
    fs::path toml() const { return dir / "book" / ".quillory" / "project.toml"; }
    // Runs before every test so the commands read and write global settings under this test's
    // temporary data root, with portable mode off.
    void SetUp() override { quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = data()}); }
};

TEST_F(SettingsCommands, GlobalWriteReplacesGivenSectionsWholeAndKeepsTheRest) {
    write_file(settings_file(), R"({
  "view": {"sort_mode": "numeric-asc", "show_hidden_files": true},
  "new_file": {"template": "T"},
  "plugins": {"enabled": {"x": true}},
  "image_hosts": {"hosts": [], "active_host_id": "h1", "auto_on_paste": true},
  "pandoc_path": "/opt/pandoc"
})");
    // Arguments use the command's names (`newFile`) while the stored key is `new_file`. A null
    // section is left as stored, and a given section replaces the stored one whole, so
    // `show_hidden_files` disappears from view.
    auto [ok, answer] = invoke_by_name("write_global_settings", {{"view", {{"sort_mode", "name-asc"}}}, {"newFile", nullptr}});
    ASSERT_TRUE(ok) << answer;
    EXPECT_TRUE(answer.is_null());

    const auto [got, doc] = invoke_by_name("get_global_settings");
    ASSERT_TRUE(got);
    EXPECT_EQ(doc["view"].dump(), R"({"sort_mode":"name-asc"})");
    EXPECT_EQ(doc["new_file"].dump(), R"({"template":"T"})");
    EXPECT_EQ(doc["plugins"].dump(), R"({"enabled":{"x":true}})");
    EXPECT_EQ(doc["image_hosts"]["active_host_id"], "h1");
    EXPECT_EQ(doc["pandoc_path"], "/opt/pandoc");

    // A plugins section without `enabled` stores an empty map; a null field counts as absent.
    std::tie(ok, answer) = invoke_by_name(
        "write_global_settings", {{"plugins", Json::object()}, {"newFile", {{"template", nullptr}, {"default_dir", "/d"}}}});
    ASSERT_TRUE(ok) << answer;
    // The stored file is checked directly: an empty plugins object is written as an empty
    // `enabled` map, `template: null` is dropped, and keys outside the given sections such as
    // `pandoc_path` stay.
    const auto stored = Json::parse(read_file(settings_file()));
    EXPECT_EQ(stored["plugins"].dump(), R"({"enabled":{}})");
    EXPECT_EQ(stored["new_file"].dump(), R"({"default_dir":"/d"})");
    EXPECT_EQ(stored["pandoc_path"], "/opt/pandoc");
}

// No settings.json exists at the start; the write must create it, and the effective settings with
// no project folder pick the value up.
TEST_F(SettingsCommands, GlobalWriteOnAFreshInstallCreatesTheFile) {
    const auto [ok, answer] = invoke_by_name("write_global_settings", {{"view", {{"wrap_file_names", true}}}});
    ASSERT_TRUE(ok) << answer;
    const auto stored = Json::parse(read_file(settings_file()));
    EXPECT_EQ(stored["view"].dump(), R"({"wrap_file_names":true})");
    const auto [read_ok, effective] = invoke_by_name("get_effective_settings", {{"dirPath", nullptr}});
    EXPECT_EQ(effective["view"]["wrap_file_names"], true);
}

// The stored file ends mid-value, so it cannot be parsed. The write fails with a "JSON error: "
// message instead of overwriting the host list it could not read, and the bytes stay unchanged.
TEST_F(SettingsCommands, GlobalWriteNeverReplacesAFileThatDoesNotRead) {
    const std::string broken = R"({"image_hosts": {"hosts": [{"id": "mine"}]}, "view": )";
    write_file(settings_file(), broken);
    const auto [ok, answer] = invoke_by_name("write_global_settings", {{"view", {{"sort_mode", "name-asc"}}}});
    EXPECT_FALSE(ok);
    EXPECT_TRUE(answer.get<std::string>().starts_with("JSON error: ")) << answer;
    EXPECT_EQ(read_file(settings_file()), broken);
    // Readers keep treating it as the defaults.
    const auto [read_ok, doc] = invoke_by_name("get_global_settings");
    ASSERT_TRUE(read_ok);
    EXPECT_EQ(doc["view"].dump(), "{}");
}

// Each bad view (70000, a string for a number, a string for a bool) is refused with a message
// naming the command, and settings.json is never created.
TEST_F(SettingsCommands, BadSectionArgumentsAreRefusedBeforeAnythingIsWritten) {
    for (const Json& view : {Json{{"sidebar_font_size", 70000}}, Json{{"sidebar_font_size", "big"}},
                             Json{{"show_hidden_files", "yes"}}}) {
        const auto [ok, answer] = invoke_by_name("write_global_settings", {{"view", view}});
        EXPECT_FALSE(ok) << view;
        EXPECT_NE(answer.get<std::string>().find("write_global_settings"), std::string::npos) << answer;
    }
    EXPECT_FALSE(fs::exists(settings_file()));
}

// The view section is replaced whole: `sort_mode: null` and the stored `show_hidden_files` both
// vanish. `[project]` and `[writing]` stay, and the read fills in defaults such as version 0.1.0,
// an empty outline and auto_save_minutes 5.
TEST_F(SettingsCommands, ProjectWriteReplacesOverlaySectionsAndKeepsProjectTables) {
    write_file(toml(),
               "[project]\nname = \"Saga\"\ntype = \"blog\"\n\n[writing]\ndaily_goal = 500\n\n"
               "[view]\nsort_mode = \"name-asc\"\nshow_hidden_files = true\n\n[mine]\nkept = false\n");
    auto [ok, answer] = invoke_by_name("write_project_settings",
                                       {{"dirPath", project().string()},
                                        {"view", {{"wrap_file_names", true}, {"sort_mode", nullptr}}},
                                        {"plugins", {{"enabled", {{"p", false}}}}}});
    ASSERT_TRUE(ok) << answer;

    const auto [read_ok, config] = invoke_by_name("read_project_config", {{"dirPath", project().string()}});
    ASSERT_TRUE(read_ok) << config;
    EXPECT_EQ(config.dump(),
              R"({"project":{"name":"Saga","type":"blog","version":"0.1.0"},"outline":{"order":[]},)"
              R"("writing":{"daily_goal":500,"auto_save_minutes":5},"view":{"wrap_file_names":true},)"
              R"("plugins":{"enabled":{"p":false}}})");

    // With every section null the file is still rewritten from its parsed form.
    std::tie(ok, answer) = invoke_by_name("write_project_settings", {{"dirPath", project().string()}});
    // A write with no sections still rewrites the file from what was parsed, so the unknown
    // `[mine]` table is lost and the temporary file used for the write is gone afterwards.
    ASSERT_TRUE(ok) << answer;
    EXPECT_EQ(read_file(toml()).find("[mine]"), std::string::npos);
    EXPECT_FALSE(fs::exists(toml().string() + ".quillory-tmp"));
}

// A missing file, an unparsable one and one without `name` all get the same "File not found"
// answer. The write creates nothing and leaves an existing file byte for byte.
TEST_F(SettingsCommands, ProjectWriteNeverCreatesOrReplacesAProject) {
    struct Row {
        const char* name;
        const char* content;  // nullptr: no file
    };
    for (const Row& row : {Row{"missing", nullptr}, Row{"broken", "[project\n"}, Row{"nameless", "[project]\ntype = \"x\"\n"}}) {
        quillory_test::TempDir folder;
        if (row.content) write_file(folder / ".quillory" / "project.toml", row.content);
        const auto [ok, answer] = invoke_by_name(
            "write_project_settings", {{"dirPath", folder.path().string()}, {"view", {{"sort_mode", "name-asc"}}}});
        EXPECT_FALSE(ok) << row.name;
        EXPECT_EQ(answer, fmt::format("File not found: {}/.quillory/project.toml", folder.path().string())) << row.name;
        if (row.content) EXPECT_EQ(read_file(folder / ".quillory" / "project.toml"), row.content) << row.name;
        else EXPECT_FALSE(fs::exists(folder / ".quillory")) << row.name;
    }
}

TEST_F(SettingsCommands, DetectAndReadProjectTellMissingFromBroken) {
    struct Row {
        const char* name;
        const char* content;  // nullptr: no file; "/": a folder at the path
        const char* detect;   // answer of detect_project: JSON text, or an error prefix
        const char* read;     // answer of read_project_config
    };
    // Defaults filled in for a file holding only a name: type novel, version 0.1.0, daily_goal
    // 2000. Unknown tables and an empty `[plugins.enabled]` do not appear.
    const std::string only_name =
        R"({"project":{"name":"Saga","type":"novel","version":"0.1.0"},"outline":{"order":[]},)"
        R"("writing":{"daily_goal":2000,"auto_save_minutes":5}})";
    // detect_project answers null for a missing file where read_project_config reports it as not
    // found. A missing name is a TOML parse error for both, and a folder at the file's path is an
    // IO error for both.
    const Row rows[] = {
        {"no project", nullptr, "null", "File not found: "},
        {"only a name", "[project]\nname = \"Saga\"\n[plugins.enabled]\n[own]\nx = 1\n", only_name.c_str(),
         only_name.c_str()},
        {"partial view", "[project]\nname = \"Saga\"\n[view]\nsort_mode = \"mtime-desc\"\n", nullptr, nullptr},
        {"no name", "[project]\ntype = \"novel\"\n", "TOML parse error: ", "TOML parse error: "},
        {"folder at the path", "/", "IO error: ", "IO error: "},
    };
    for (const Row& row : rows) {
        quillory_test::TempDir folder;
        const fs::path file = folder / ".quillory" / "project.toml";
        // The "/" marker puts a directory where project.toml should be, which is how the IO error
        // row is produced.
        if (row.content && std::string(row.content) == "/") fs::create_directories(file);
        else if (row.content) write_file(file, row.content);

        const auto [detect_ok, detected] = invoke_by_name("detect_project", {{"dirPath", folder.path().string()}});
        const auto [read_ok, read] = invoke_by_name("read_project_config", {{"dirPath", folder.path().string()}});
        // A null `detect` marks the partial-view row, which is checked by hand: both calls succeed
        // and return the same document.
        if (!row.detect) {
            ASSERT_TRUE(detect_ok && read_ok) << row.name;
            EXPECT_EQ(detected["view"].dump(), R"({"sort_mode":"mtime-desc"})") << row.name;
            EXPECT_EQ(detected, read) << row.name;
            continue;
        }
        // An expected value ending in ": " is an error prefix; anything else is the exact compact
        // JSON of a success.
        const auto check = [&](bool ok, const Json& answer, const std::string& expected) {
            if (expected.ends_with(": ")) {
                EXPECT_FALSE(ok) << row.name << ": " << answer;
                EXPECT_TRUE(answer.is_string() && answer.get<std::string>().starts_with(expected)) << row.name << ": " << answer;
            } else {
                EXPECT_TRUE(ok) << row.name << ": " << answer;
                EXPECT_EQ(answer.dump(), expected) << row.name;
            }
        };
        check(detect_ok, detected, row.detect);
        check(read_ok, read, row.read);
    }
    // The not-found message carries the full path of project.toml built from the given folder.
    quillory_test::TempDir empty;
    EXPECT_EQ(invoke_by_name("read_project_config", {{"dirPath", empty.path().string()}}).second,
              "File not found: " + (empty / ".quillory" / "project.toml").string());
}

// Two windows changing different sections of one file at the same time keep both changes.
TEST_F(SettingsCommands, ConcurrentSectionWritesToOneFileBothSurvive) {
    namespace settings = quillory_lib::commands::settings;
    // Starts from a project file holding only a name, so every view and new_file value comes from
    // the threads.
    write_file(toml(), "[project]\nname = \"Saga\"\n");
    // Twenty rounds give the two threads repeated chances to interleave.
    for (int round = 0; round < 20; ++round) {
        const std::string mode = fmt::format("m{}", round);
        // Thread a writes only the view section, and thread b below writes only new_file, to the
        // same project file and the same global file. If one write's read and replace interleaved
        // with the other's, a section would be lost and the checks after the joins would fail.
        std::thread a([&] {
            EXPECT_TRUE(settings::write_project_settings(project().string(), settings::ViewConfig{.sort_mode = mode}, {}, {}));
            EXPECT_TRUE(settings::write_global_settings(settings::ViewConfig{.sort_mode = mode}, {}, {}));
        });
        std::thread b([&] {
            EXPECT_TRUE(settings::write_project_settings(project().string(), {},
                                                         settings::NewFileConfig{.default_dir = mode}, {}));
            EXPECT_TRUE(settings::write_global_settings({}, settings::NewFileConfig{.default_dir = mode}, {}));
        });
        a.join();
        b.join();
        // Both sections must carry this round's value, in the effective settings and in the global
        // ones.
        const auto effective = settings::get_effective_settings(project().string());
        ASSERT_TRUE(effective);
        EXPECT_EQ(effective->view.sort_mode, mode);
        EXPECT_EQ(effective->new_file.default_dir, mode);
        const auto global = settings::get_global_settings();
        EXPECT_EQ(global->view.sort_mode, mode);
        EXPECT_EQ(global->new_file.default_dir, mode);
    }
}

// A folder at project.toml's path makes the file unreadable; effective settings still succeed and
// fall back to not being project-scoped.
TEST_F(SettingsCommands, UnreadableProjectFileCountsAsNoProjectForEffectiveSettings) {
    fs::create_directories(toml());
    const auto [ok, effective] = invoke_by_name("get_effective_settings", {{"dirPath", project().string()}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(effective["is_project_scoped"], false);
}

}  // namespace
