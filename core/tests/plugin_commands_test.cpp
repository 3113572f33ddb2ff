// The plugin commands on real folders: manifests, the enable flags file, loading and
// reloading from plugin folders, the listing with its refresh of the built-in plugins,
// and scaffolding a new plugin.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "commands/plugin/plugin.h"
#include "invoke_by_name.h"
#include "services/plugin_host/engine.h"
#include "services/portable.h"
#include "services/resource_dir.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace plugin = quillory_lib::commands::plugin;
namespace portable = quillory_lib::services::portable;
namespace resource_dir = quillory_lib::services::resource_dir;
using quillory_lib::services::plugin_host::sandbox::PluginHostState;
using quillory_test::read_file;
using quillory_test::write_file;

// Builds the smallest manifest the parser accepts: a [plugin] table with string id, name and
// version. Version defaults to 1.0.0, so most tests pass only id and name.
std::string manifest_text(const std::string& id, const std::string& name, const std::string& version = "1.0.0") {
    return fmt::format("[plugin]\nid = \"{}\"\nname = \"{}\"\nversion = \"{}\"\n", id, name, version);
}

// Gives each test its own data root and resource folder under tmp. The plugins folder, the
// settings file and the bundled-plugin sources all disappear with the test.
class PluginCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Portable mode is off and the data root is under tmp. The tests below rely on plugins and
        // plugin-settings.json resolving under tmp/root.
        portable::init_for_test({.enabled = false, .data_root = tmp / "root"});
        // bundled() reads built-in plugin sources from this resource folder. It is created empty
        // so tests that add no bundled plugins still find it present.
        resource_dir::set_for_test(tmp / "app");
        fs::create_directories(tmp / "app");
    }
    // Clears the resource override so later tests do not resolve into a deleted temp folder. The
    // portable setting needs no reset because every SetUp sets it again.
    void TearDown() override { resource_dir::set_for_test({}); }

    fs::path plugins() const { return tmp.path() / "root" / "plugins"; }
    fs::path bundled() const { return tmp.path() / "app" / "bundled-plugins"; }
    // Passing nullopt for script leaves index.js out entirely, while the default empty string
    // writes an empty entry file. Tests use nullopt to produce the missing-entry-point error.
    void add_plugin(const fs::path& base, const std::string& folder, const std::string& manifest,
                    const std::optional<std::string>& script = "") {
        write_file(base / folder / "manifest.toml", manifest);
        if (script) write_file(base / folder / "index.js", *script);
    }
    // Renders list_plugins as one string per entry, in listing order. Each string is the id
    // followed by 'builtin', 'active' and 'enabled' for each flag that is set, for example 'z
    // active'.
    std::vector<std::string> listed() {
        auto list = plugin::list_plugins(state);
        EXPECT_TRUE(list) << list.error().to_string();
        std::vector<std::string> out;
        // On a failed listing the EXPECT records the error and an empty vector is returned.
        // Comparisons then fail instead of crashing.
        if (list)
            for (const auto& p : *list)
                out.push_back(fmt::format("{}{}{}{}", p.id, p.builtin ? " builtin" : "", p.active ? " active" : "",
                                          p.enabled ? " enabled" : ""));
        return out;
    }

    // Declared before state, so members are destroyed in reverse order and state goes first while
    // the temporary folder still exists.
    quillory_test::TempDir tmp;
    // The registry of loaded plugins that load, reload, unload and enable calls change. Each test
    // starts with a fresh, empty one.
    PluginHostState state;
};

// Parses manifest text directly, without touching disk. Every rejection must begin with 'TOML
// parse error: ', including schema errors such as a missing field and not only syntax errors, and
// must also contain error_part.
TEST_F(PluginCommands, ManifestTable) {
    struct Case {
        const char* name;
        const char* text;
        const char* error_part;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"minimal", "[plugin]\nid = \"a\"\nname = \"A\"\nversion = \"1\"\n", ""},
        {"unknown keys ignored", "homepage = \"x\"\n[plugin]\nid = \"a\"\nname = \"A\"\nversion = \"1\"\nhomepage = \"y\"\n", ""},
        {"full ui", "[plugin]\nid = \"a\"\nname = \"A\"\nversion = \"1\"\npermissions = [\"write\"]\n[ui]\ntype = \"panel\"\nentry = \"i.html\"\nwidth = 4294967295\nlabel = \"L\"\nfile_extensions = [\".x\"]\n", ""},
        {"no plugin table", "id = \"a\"\nname = \"A\"\nversion = \"1\"\n", "missing field `plugin`"},
        {"ui without entry", "[plugin]\nid = \"a\"\nname = \"A\"\nversion = \"1\"\n[ui]\ntype = \"panel\"\n", "missing field `entry`"},
        {"negative width", "[plugin]\nid = \"a\"\nname = \"A\"\nversion = \"1\"\n[ui]\ntype = \"panel\"\nentry = \"i\"\nwidth = -1\n", "TOML parse error"},
        {"width too large", "[plugin]\nid = \"a\"\nname = \"A\"\nversion = \"1\"\n[ui]\ntype = \"panel\"\nentry = \"i\"\nwidth = 4294967296\n", "TOML parse error"},
        {"number version", "[plugin]\nid = \"a\"\nname = \"A\"\nversion = 1\n", "TOML parse error"},
        {"string permissions", "[plugin]\nid = \"a\"\nname = \"A\"\nversion = \"1\"\npermissions = \"write\"\n", "TOML parse error"},
        {"syntax error", "[plugin\n", "TOML parse error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = plugin::parse_plugin_manifest(c.text);
        // error_part is a C string, so an empty one is detected by its first character being the
        // terminator.
        if (!*c.error_part) {
            ASSERT_TRUE(parsed) << parsed.error().to_string();
            continue;
        }
        ASSERT_FALSE(parsed);
        EXPECT_TRUE(parsed.error().to_string().starts_with("TOML parse error: ")) << parsed.error().to_string();
        EXPECT_NE(parsed.error().to_string().find(c.error_part), std::string::npos) << parsed.error().to_string();
    }
    // Re-parses the 'full ui' case to check the stored values. width keeps 4294967295, the largest
    // unsigned 32-bit value, while the cases above refuse -1 and 4294967296.
    auto full = plugin::parse_plugin_manifest(cases[2].text);
    ASSERT_TRUE(full && full->ui);
    EXPECT_EQ(full->ui->width, 4294967295u);
    EXPECT_EQ(full->ui->file_extensions, std::vector<std::string>{".x"});
    EXPECT_EQ(full->plugin.permissions, std::vector<std::string>{"write"});
}

// read_plugin_settings returns a value rather than an error. Text that is not an object with an
// 'enabled' map of booleans reads as empty, and unrelated keys such as 'other' are ignored. Writes
// produce two-space indented JSON with no trailing newline.
TEST_F(PluginCommands, SettingsFileReadsWhatFitsAndWritesThePrettyForm) {
    const fs::path file = tmp.path() / "root" / "plugin-settings.json";
    struct Case {
        const char* text;
        std::map<std::string, bool> expected;
    };
    const std::vector<Case> cases = {
        {"[]", {}},
        {"{}", {}},
        {"not json", {}},
        {R"({"enabled": {"a": "yes"}})", {}},
        {R"({"enabled": {"a": false}, "other": 1})", {{"a", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_file(file, c.text);
        EXPECT_EQ(plugin::read_plugin_settings().enabled, c.expected);
    }
    // Deleting the whole root checks that recording a flag creates the missing folder and file
    // instead of failing.
    fs::remove_all(tmp.path() / "root");
    ASSERT_TRUE(plugin::record_plugin_enabled("a", true));
    EXPECT_EQ(read_file(file), "{\n  \"enabled\": {\n    \"a\": true\n  }\n}");
    // An empty settings object still writes the 'enabled' key, holding an empty object.
    ASSERT_TRUE(plugin::write_plugin_settings({}));
    EXPECT_EQ(read_file(file), "{\n  \"enabled\": {}\n}");
}

// Sixteen threads record different ids at the same time. All sixteen must be present afterwards,
// so no write may lose another's update, and no file with the temporary suffix checked below may
// remain in the root.
TEST_F(PluginCommands, SwitchesAtOnceAllLand) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([i] { ASSERT_TRUE(plugin::record_plugin_enabled(fmt::format("p{}", i), i % 2 == 0)); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(plugin::read_plugin_settings().enabled.size(), 16u);
    for (const auto& e : fs::directory_iterator(tmp.path() / "root"))
        EXPECT_FALSE(e.path().string().ends_with(".quillory-tmp")) << e.path();
}

// Every failing load must leave state.plugins empty. Rows are matched by prefix, so rows that stop
// at a prefix accept any detail after it. Ids that are not a plain folder name ('..', '.', '',
// separators, an absolute or a drive path) all end in the missing-manifest error.
TEST_F(PluginCommands, LoadFailuresTable) {
    add_plugin(plugins(), "no-script", manifest_text("no-script", "N"), std::nullopt);
    add_plugin(plugins(), "bad-toml", "[plugin]\nid = \"x\"\n");
    add_plugin(plugins(), "throws", manifest_text("throws", "T"), "throw new Error('x');");
    // These bytes are not valid UTF-8, and an empty script sits beside them, so the failure can
    // only come from reading the manifest text.
    write_file(plugins() / "binary" / "manifest.toml", "\xff\xfe");
    write_file(plugins() / "binary" / "index.js", "");
    const std::string dir = plugins().string();
    struct Case {
        std::string id;
        std::string error;
    };
    // The manifest is checked before the entry point. no-script has a valid manifest and fails on
    // index.js, while bad-toml has a script and fails in parsing.
    const std::vector<Case> cases = {
        {"missing", "File not found: Plugin manifest not found: " + dir + "/missing/manifest.toml"},
        {"no-script", "File not found: Plugin entry point not found: " + dir + "/no-script/index.js"},
        {"bad-toml", "TOML parse error: "},
        {"binary", "IO error: stream did not contain valid UTF-8"},
        {"throws", "Plugin eval error: Exception generated by QuickJS"},
        {"..", "File not found: Plugin manifest not found: "},
        {".", "File not found: Plugin manifest not found: "},
        {"", "File not found: Plugin manifest not found: "},
        {"a/b", "File not found: Plugin manifest not found: "},
        {"a\\b", "File not found: Plugin manifest not found: "},
        {"/etc", "File not found: Plugin manifest not found: "},
        {"C:x", "File not found: Plugin manifest not found: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto loaded = plugin::load_plugin(c.id, state);
        ASSERT_FALSE(loaded);
        EXPECT_TRUE(loaded.error().to_string().starts_with(c.error)) << loaded.error().to_string();
    }
    EXPECT_TRUE(state.plugins.empty());
}

// Shows how load and reload differ when the new script throws: load keeps the running instance,
// while reload removes it whatever the outcome.
TEST_F(PluginCommands, LoadKeepsTheOldInstanceWhileReloadDropsIt) {
    add_plugin(plugins(), "p", manifest_text("p", "P"), R"(quillory.registerCommand("a", "A", () => {});)");
    ASSERT_TRUE(plugin::load_plugin("p", state));
    // A second load of the same id still leaves one registered command, so loading replaces the
    // instance's commands rather than adding to them.
    ASSERT_TRUE(plugin::load_plugin("p", state));
    ASSERT_EQ(plugin::get_plugin_commands(state)->size(), 1u);

    write_file(plugins() / "p" / "index.js", "throw 1;");
    EXPECT_EQ(plugin::load_plugin("p", state).error().to_string(), "Plugin eval error: Exception generated by QuickJS");
    // The failed load left the earlier instance and its command in place.
    EXPECT_TRUE(state.plugins.contains("p"));
    EXPECT_EQ(plugin::get_plugin_commands(state)->size(), 1u);

    EXPECT_EQ(plugin::reload_plugin("p", state).error().to_string(), "Plugin eval error: Exception generated by QuickJS");
    EXPECT_FALSE(state.plugins.contains("p"));
    EXPECT_TRUE(plugin::get_plugin_commands(state)->empty());

    // After a successful reload the registry holds only the new script's command, 'b', and no
    // longer 'a'.
    write_file(plugins() / "p" / "index.js", R"(quillory.registerCommand("b", "B", () => {});)");
    ASSERT_TRUE(plugin::reload_plugin("p", state));
    EXPECT_EQ(plugin::get_plugin_commands(state)->at(0).command_id, "b");
    // With the folder gone, reload fails on the manifest and the plugin stays absent.
    fs::remove_all(plugins() / "p");
    EXPECT_TRUE(plugin::reload_plugin("p", state).error().to_string().starts_with("File not found: Plugin manifest not found: "));
    EXPECT_FALSE(state.plugins.contains("p"));
    // Unloading an id that was never loaded succeeds.
    EXPECT_TRUE(plugin::unload_plugin("never", state));
}

// set_plugin_enabled stores the flag before attempting the load, so every id it is given ends up
// in the settings file. A missing entry script or manifest is not reported as an error, but an
// eval failure and a TOML error are.
TEST_F(PluginCommands, EnablingRecordsTheFlagFirst) {
    const fs::path file = tmp.path() / "root" / "plugin-settings.json";
    add_plugin(plugins(), "no-script", manifest_text("no-script", "N"), std::nullopt);
    add_plugin(plugins(), "throws", manifest_text("throws", "T"), "throw 1;");
    add_plugin(plugins(), "bad", "id = \"x\"\n");
    add_plugin(plugins(), "ok", manifest_text("ok", "O"), R"(quillory.registerCommand("a", "A", () => {});)");

    EXPECT_TRUE(plugin::set_plugin_enabled("no-script", true, state));
    EXPECT_TRUE(plugin::set_plugin_enabled("..", true, state));
    EXPECT_EQ(plugin::set_plugin_enabled("throws", true, state).error().to_string(),
              "Plugin eval error: Exception generated by QuickJS");
    EXPECT_TRUE(plugin::set_plugin_enabled("bad", true, state).error().to_string().starts_with("TOML parse error: "));
    ASSERT_TRUE(plugin::set_plugin_enabled("ok", true, state));
    // Enabling twice still leaves one instance and one command.
    ASSERT_TRUE(plugin::set_plugin_enabled("ok", true, state));
    EXPECT_EQ(plugin::get_plugin_commands(state)->size(), 1u);
    EXPECT_EQ(state.plugins.size(), 1u);
    // Disabling unloads the plugin and stores false, so the entry stays in the file rather than
    // being removed.
    ASSERT_TRUE(plugin::set_plugin_enabled("ok", false, state));
    EXPECT_TRUE(state.plugins.empty());
    EXPECT_EQ(plugin::read_plugin_settings().enabled,
              (std::map<std::string, bool>{{"..", true}, {"bad", true}, {"no-script", true}, {"ok", false}, {"throws", true}}));
    // After the file is damaged, the next write starts from an empty map and keeps only the new
    // entry.
    write_file(file, "damaged");
    ASSERT_TRUE(plugin::set_plugin_enabled("never", false, state));
    EXPECT_EQ(read_file(file), "{\n  \"enabled\": {\n    \"never\": false\n  }\n}");
}

// The first listing copies each bundled plugin into the plugins folder. It also writes a
// fingerprint of id=version pairs sorted by id and joined by '|'. With versions canvas 1, mindmap
// 3 and kanban 2 this gives 'canvas=1|kanban=2|mindmap=3'. Later listings compare against this
// fingerprint.
TEST_F(PluginCommands, FirstListingInstallsTheBuiltinPlugins) {
    for (const auto& [id, version] : {std::pair{"canvas", "1"}, {"mindmap", "3"}, {"kanban", "2"}})
        add_plugin(bundled(), id, manifest_text(id, id, version));
    // Build and system clutter placed in the source to show which entries the copy skips. The
    // nested page folder, by contrast, is copied.
    write_file(bundled() / "canvas" / "node_modules" / "x.js", "x");
    write_file(bundled() / "canvas" / "target" / "y", "y");
    write_file(bundled() / "canvas" / ".DS_Store", "z");
    write_file(bundled() / "canvas" / "page" / "index.html", "<p>");

    EXPECT_EQ(listed(), (std::vector<std::string>{"canvas builtin", "kanban builtin", "mindmap builtin"}));
    EXPECT_EQ(read_file(plugins() / ".bundled-version"), "canvas=1|kanban=2|mindmap=3");
    EXPECT_EQ(read_file(plugins() / "canvas" / "page" / "index.html"), "<p>");
    for (const char* skipped : {"node_modules", "target", ".DS_Store"})
        EXPECT_FALSE(fs::exists(plugins() / "canvas" / skipped)) << skipped;

    // The same fingerprint, with a line end: nothing is copied, edits stay.
    write_file(plugins() / ".bundled-version", "canvas=1|kanban=2|mindmap=3\n");
    write_file(plugins() / "canvas" / "index.js", "// edited");
    // The fingerprint file keeps its trailing newline afterwards, so the newline does not count as
    // a difference and the file is not rewritten.
    listed();
    EXPECT_EQ(read_file(plugins() / "canvas" / "index.js"), "// edited");
    EXPECT_EQ(read_file(plugins() / ".bundled-version"), "canvas=1|kanban=2|mindmap=3\n");

    // An update of one plugin: the changed one is copied, the edited same-version one kept,
    // and an installed plugin whose manifest the user deleted is left alone.
    write_file(bundled() / "kanban" / "manifest.toml", manifest_text("kanban", "kanban", "2.1"));
    write_file(bundled() / "kanban" / "index.js", "// new kanban");
    // Deleting only the manifest of an installed built-in drops it from the listing. The update
    // does not restore it, because mindmap's version is unchanged.
    fs::remove(plugins() / "mindmap" / "manifest.toml");
    EXPECT_EQ(listed(), (std::vector<std::string>{"canvas builtin", "kanban builtin"}));
    EXPECT_EQ(read_file(plugins() / "kanban" / "index.js"), "// new kanban");
    EXPECT_EQ(read_file(plugins() / "canvas" / "index.js"), "// edited");
    EXPECT_FALSE(fs::exists(plugins() / "mindmap" / "manifest.toml"));
    // The rewritten fingerprint records kanban's new version and no longer has the newline.
    EXPECT_EQ(read_file(plugins() / ".bundled-version"), "canvas=1|kanban=2.1|mindmap=3");

    // A deleted built-in plugin stays deleted while the fingerprint holds.
    fs::remove_all(plugins() / "canvas");
    // canvas is not copied back while the fingerprint matches. Removing the fingerprint brings
    // canvas back on the next listing, but mindmap, whose manifest is still missing, does not
    // reappear.
    EXPECT_EQ(listed(), (std::vector<std::string>{"kanban builtin"}));
    fs::remove(plugins() / ".bundled-version");
    EXPECT_EQ(listed(), (std::vector<std::string>{"canvas builtin", "kanban builtin"}));
}

// Entries are ordered by manifest name compared bytewise, so 'Board' and 'Zeta' come before
// 'alpha'. The loose file and the folder whose manifest lacks a [plugin] table are left out.
TEST_F(PluginCommands, ListingReportsFlagsStateAndOrder) {
    // No bundled plugins at all: nothing is copied and no fingerprint written.
    add_plugin(plugins(), "z", manifest_text("z", "Zeta"));
    add_plugin(plugins(), "a", manifest_text("a", "alpha"));
    // Folder 'mine' declares id kanban and has no script. It is listed under the manifest id and
    // marked builtin, even though nothing was bundled.
    add_plugin(plugins(), "mine", manifest_text("kanban", "Board"), std::nullopt);
    add_plugin(plugins(), "nameless", "id = \"n\"\n");
    write_file(plugins() / "loose.txt", "x");
    ASSERT_TRUE(plugin::record_plugin_enabled("a", true));
    // z is loaded, so it reports active. a only has a stored flag, so it reports enabled but not
    // active.
    ASSERT_TRUE(plugin::load_plugin("z", state));

    EXPECT_EQ(listed(), (std::vector<std::string>{"kanban builtin", "z active", "a enabled"}));
    EXPECT_FALSE(fs::exists(plugins() / ".bundled-version"));

    // A link cycle inside a bundled plugin ends its copy instead of recursing.
    add_plugin(bundled(), "canvas", manifest_text("canvas", "Canvas"));
    // A directory link pointing at its own parent. The listing still returns, and copying that
    // folder directly fails with the filesystem's cycle error.
    fs::create_directory_symlink(bundled() / "canvas", bundled() / "canvas" / "loop");
    EXPECT_EQ(listed().front(), "kanban builtin");
    EXPECT_TRUE(plugin::copy_plugin_dir(bundled() / "canvas", tmp.path() / "copy")
                    .error()
                    .to_string()
                    .starts_with("IO error: symbolic link cycle: "));
}

// Checks the build output against the plugin sources. Every id in kBuiltinIds must have a bundled
// manifest identical to its source, with an id equal to the folder name, and each must appear in
// the listing and then load from the installed copy.
TEST_F(PluginCommands, ShippedBuiltinPluginsLoadUnderTheirFolderNames) {
    // As the build lays them out beside the program.
    resource_dir::set_for_test(fs::path(QUILLORY_BIN).parent_path());
    std::vector<std::string> expected;
    for (const char* id : plugin::kBuiltinIds) {
        SCOPED_TRACE(id);
        const fs::path source = fs::path(QUILLORY_BUNDLED_PLUGINS_SOURCE) / id;
        EXPECT_EQ(read_file(fs::path(QUILLORY_BIN).parent_path() / "bundled-plugins" / id / "manifest.toml"),
                  read_file(source / "manifest.toml"));
        auto manifest = plugin::parse_plugin_manifest(read_file(source / "manifest.toml"));
        ASSERT_TRUE(manifest) << manifest.error().to_string();
        EXPECT_EQ(manifest->plugin.id, id);
        expected.push_back(fmt::format("{} builtin", id));
    }
    // The expected order is by manifest name, as the listing sorts. The names are therefore read
    // back from the source manifests rather than taken from the ids.
    std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
        auto name = [&](const std::string& entry) {
            const std::string id = entry.substr(0, entry.find(' '));
            return plugin::parse_plugin_manifest(read_file(fs::path(QUILLORY_BUNDLED_PLUGINS_SOURCE) / id / "manifest.toml"))
                ->plugin.name;
        };
        return name(a) < name(b);
    });
    const auto first = listed();  // installs them
    EXPECT_EQ(first, expected);
    // Loading by id finds each installed folder, which shows the installed folder name equals the
    // id.
    for (const char* id : plugin::kBuiltinIds) EXPECT_TRUE(plugin::load_plugin(id, state)) << id;
}

// scaffold_plugin creates the folder under plugins and returns its path. It writes a manifest with
// version 0.1.0, empty author and description, and index.js as entry, plus a script that registers
// no commands.
TEST_F(PluginCommands, ScaffoldWritesTheExactFiles) {
    // The name contains quotes and a backslash. The manifest must hold each one preceded by a
    // backslash and parse back to the original text.
    auto made = plugin::scaffold_plugin("my-plugin-2", std::string("Say \"hi\" \\ there"));
    ASSERT_TRUE(made) << made.error().to_string();
    EXPECT_EQ(*made, (plugins() / "my-plugin-2").string());
    EXPECT_EQ(read_file(plugins() / "my-plugin-2" / "manifest.toml"),
              "[plugin]\nid = \"my-plugin-2\"\nname = \"Say \\\"hi\\\" \\\\ there\"\nversion = \"0.1.0\"\nauthor = \"\"\n"
              "description = \"\"\npermissions = []\nentry = \"index.js\"\n");
    EXPECT_EQ(read_file(plugins() / "my-plugin-2" / "index.js"),
              "// Minimal Quillory plugin - runs in QuickJS sandbox.\n"
              "// quillory.registerCommand(\"example\", \"Example\", () => {});\n");
    auto manifest = plugin::parse_plugin_manifest(read_file(plugins() / "my-plugin-2" / "manifest.toml"));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->plugin.name, "Say \"hi\" \\ there");
    EXPECT_EQ(manifest->plugin.author, "");
    EXPECT_FALSE(manifest->ui);
    ASSERT_TRUE(plugin::load_plugin("my-plugin-2", state));
    EXPECT_TRUE(plugin::get_plugin_commands(state)->empty());

    const std::string dir = plugins().string();
    // Scaffolding into an existing folder is refused, whether or not a name is given.
    EXPECT_EQ(plugin::scaffold_plugin("my-plugin-2", std::nullopt).error().to_string(),
              "Invalid input: Plugin directory already exists: " + dir + "/my-plugin-2");

    // No name, an empty name or a name of only spaces all fall back to the id as the plugin name.
    for (const auto& name : {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{"   "}}) {
        fs::remove_all(plugins() / "a");
        ASSERT_TRUE(plugin::scaffold_plugin("a", name));
        EXPECT_EQ(plugin::parse_plugin_manifest(read_file(plugins() / "a" / "manifest.toml"))->plugin.name, "a");
    }
    // 'a-' and '9lives' pass, since a trailing hyphen and a leading digit are allowed. The empty
    // id, a leading hyphen, uppercase, underscore, dot and non-ASCII letters are refused with the
    // pattern quoted in the message.
    for (const char* id : {"a-", "9lives"}) EXPECT_TRUE(plugin::scaffold_plugin(id, std::nullopt)) << id;
    for (const char* id : {"", "-a", "A", "my_plugin", "my.plugin", "ä"}) {
        auto refused = plugin::scaffold_plugin(id, std::nullopt);
        ASSERT_FALSE(refused) << id;
        EXPECT_EQ(refused.error().to_string(),
                  fmt::format("Invalid input: Plugin ID must match [a-z0-9][a-z0-9-]*, got '{}'", id));
    }
}

// A leftover '<id>.tmp' holding only a manifest is removed and the scaffold completes. One holding
// anything else makes scaffolding refuse with that folder's path, and both it and the target are
// left as they were.
TEST_F(PluginCommands, ScaffoldReplacesItsOwnLeftoverOnly) {
    write_file(plugins() / "left.tmp" / "manifest.toml", "half");
    ASSERT_TRUE(plugin::scaffold_plugin("left", std::nullopt));
    EXPECT_FALSE(fs::exists(plugins() / "left.tmp"));
    EXPECT_NE(read_file(plugins() / "left" / "manifest.toml"), "half");

    // A folder of the same name that holds anything else is not ours to delete.
    add_plugin(plugins(), "other.tmp", manifest_text("other.tmp", "Other"), "// mine");
    write_file(plugins() / "other.tmp" / "notes.md", "keep me");
    auto refused = plugin::scaffold_plugin("other", std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "Invalid input: Plugin directory already exists: " + plugins().string() + "/other.tmp");
    EXPECT_EQ(read_file(plugins() / "other.tmp" / "notes.md"), "keep me");
    EXPECT_FALSE(fs::exists(plugins() / "other"));
}

// Drives the commands through invoke_by_name with JSON arguments and checks the JSON results.
// first tells success and second carries the result.
TEST_F(PluginCommands, CommandsByName) {
    using quillory_test::invoke_by_name;
    auto dir = invoke_by_name("get_plugins_dir");
    ASSERT_TRUE(dir.first);
    EXPECT_EQ(dir.second, plugins().string());
    // A second call returns the same folder.
    EXPECT_EQ(invoke_by_name("get_plugins_dir").second, dir.second);

    add_plugin(plugins(), "w", "[plugin]\nid = \"w\"\nname = \"W\"\nversion = \"1\"\npermissions = [\"write\"]\n",
               R"(quillory.registerCommand("up", "Upper", () => { quillory.replaceSelection(quillory.getDocument().toUpperCase()); });)");
    // Commands with nothing to return give JSON null.
    EXPECT_EQ(invoke_by_name("load_plugin", {{"pluginId", "w"}}).second, nullptr);
    // The stored document state supplies getDocument and the selection. Invoking 'up' returns the
    // edit as from/to/text instead of applying it.
    EXPECT_EQ(invoke_by_name("set_plugin_document_state",
                             {{"content", "abc"}, {"selectionFrom", 0}, {"selectionTo", 3}, {"wordCount", 1}})
                  .second,
              nullptr);
    EXPECT_EQ(invoke_by_name("get_plugin_commands").second.dump(),
              R"([{"plugin_id":"w","command_id":"up","label":"Upper"}])");
    EXPECT_EQ(invoke_by_name("invoke_plugin_command", {{"pluginId", "w"}, {"commandId", "up"}}).second.dump(),
              R"([{"from":0,"to":3,"text":"ABC"}])");
    // Selection offsets must be non-negative integers that fit in 32 bits, so -1, 2.5 and
    // 4294967296 are all refused.
    for (const nlohmann::json& bad : {nlohmann::json(-1), nlohmann::json(2.5), nlohmann::json(4294967296)}) {
        auto refused = invoke_by_name("set_plugin_document_state",
                                      {{"content", ""}, {"selectionFrom", bad}, {"selectionTo", 0}, {"wordCount", 0}});
        EXPECT_FALSE(refused.first) << bad;
    }
    auto listed = invoke_by_name("list_plugins");
    ASSERT_TRUE(listed.first);
    // Absent optional manifest fields appear as null. enabled is false because no flag was stored,
    // and active is true for the loaded plugin.
    EXPECT_EQ(listed.second.dump(),
              R"([{"id":"w","name":"W","version":"1","permissions":["write"],"active":true,"ui":null,"description":null,)"
              R"("author":null,"icon":null,"builtin":false,"enabled":false}])");
    EXPECT_EQ(invoke_by_name("unload_plugin", {{"pluginId", "w"}}).second, nullptr);
    // The registry's state is shared by the process: leave it empty for other tests.
    EXPECT_EQ(invoke_by_name("get_plugin_commands").second.dump(), "[]");
}

}  // namespace
