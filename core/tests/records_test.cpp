// The program's records on the wire: exact compact forms (key order, null versus
// omitted, renamings, tags), the reading rules that matter per record, round trips,
// and their typed descriptions for the bindings.
#include <gtest/gtest.h>

#include "commands/ai_bridge.h"
#include "commands/ai_files.h"
#include "commands/claude_bridge.h"
#include "commands/cli_shim.h"
#include "commands/file/file.h"
#include "commands/plugin/plugin.h"
#include "commands/portable.h"
#include "commands/recent/recent.h"
#include "commands/template_files/template_files.h"
#include "menu/labels.h"
#include "menu/menu.h"
#include "models/app_core.h"
#include "models/plugin.h"
#include "models/project.h"
#include "models/settings.h"
#include "models/template.h"
#include "models/time_forms.h"
#include "services/file_routing/file_routing.h"
#include "services/rope_document.h"
#include "services/snapshots.h"
#include "services/writing_stats/writing_stats.h"

namespace wire = quillory_lib::models::wire;
namespace typed = quillory_lib::models::typed;
namespace ai = quillory_lib::commands::ai_bridge;
namespace claude = quillory_lib::commands::claude_bridge;
namespace ai_files = quillory_lib::commands::ai_files;
namespace tf = quillory_lib::commands::template_files;
namespace tpl = quillory_lib::models::template_;
namespace plugin = quillory_lib::models::plugin;
namespace stats = quillory_lib::services::writing_stats;
using quillory_lib::commands::recent::RecentProject;
using quillory_lib::models::settings::EffectiveSettings;
using quillory_lib::models::settings::GlobalSettings;

namespace {

// Writes the value to the wire tree and renders it with no whitespace, so tests can compare whole
// strings and key order counts.
template <class T>
std::string compact(const T& value) {
    return wire::to_compact(wire::write(value));
}

// Gives the reader's error text, or the marker "(read)" when reading succeeds. A case that expects
// an error then fails showing that marker rather than an empty string.
template <class T>
std::string read_error(std::string_view text) {
    auto r = wire::from_json_text<T>(text);
    return r ? std::string("(read)") : r.error();
}

// Checks the exact compact text of each record, where a single changed character fails. Optional
// fields that are unset are written as null rather than dropped, unless the type has a skip rule,
// as the last case shows. Variant records carry a "kind" tag followed by only that variant's own
// keys.
TEST(Records, CompactFormsKeepOrderNullsAndTags) {
    using namespace quillory_lib;
    // Each case carries a label that is streamed on failure, so a mismatch names its record
    // instead of only an index.
    struct Case {
        std::string what;
        std::string written;
        std::string expected;
    };
    models::CliOpenPayload cli;
    cli.files.push_back({"/a.md", 3, std::nullopt});
    // Fields left out of the designated initializer keep their defaults: empty permissions, active
    // false, and no ui, description, author or icon. The expected text shows all of these.
    plugin::PluginInfo info{.id = "canvas", .name = "Canvas", .version = "1.0", .builtin = true, .enabled = true};
    plugin::PluginInfo with_ui = info;
    // Copies info and adds a ui block whose extension list is set but empty. It is written as []
    // rather than null, while the unset width and label are written as null.
    with_ui.ui = plugin::PluginUiConfig{.ui_type = "file-handler", .entry = "ui.html", .file_extensions = std::vector<std::string>{}};
    // The cases are built from field values, not from keys. The template summary shows the mode
    // value in kebab case and defaultFilename in camel case, next to unchanged single-word keys.
    // DailyStats keeps a negative word count. AiDone writes only its tag, and WaitError has a
    // message but no status. A ViewConfig with only sort_mode set writes that key alone, unlike
    // the full view block inside EffectiveSettings.
    const std::vector<Case> cases = {
        {"file without place", compact(models::PendingFile{"/a.md", {}, {}}), R"({"path":"/a.md","line":null,"col":null})"},
        {"file with line only", compact(models::PendingFile{"/a.md", 7, {}}), R"({"path":"/a.md","line":7,"col":null})"},
        {"cli-open, empty", compact(models::CliOpenPayload{}),
         R"({"files":[],"folders":[],"force_new_window":false,"target_label":""})"},
        {"cli-open", compact(cli),
         R"({"files":[{"path":"/a.md","line":3,"col":null}],"folders":[],"force_new_window":false,"target_label":""})"},
        {"bid request", compact(services::file_routing::BidRequest{9, "/b.md"}), R"({"bid_id":9,"path":"/b.md"})"},
        {"delivery", compact(services::file_routing::OpenFileDeliver{"/b.md", {}, 2, "main"}),
         R"({"path":"/b.md","line":null,"col":2,"target_label":"main"})"},
        {"no winner", compact(services::file_routing::RouteResult{}), R"({"winner_label":null})"},
        {"shim", compact(commands::cli_shim::CliShimStatus{"/i", true, false, "/s"}),
         R"({"install_path":"/i","installed":true,"up_to_date":false,"source_path":"/s"})"},
        {"portable", compact(commands::portable::PortableModeInfo{true, "/x/data"}), R"({"enabled":true,"data_root":"/x/data"})"},
        {"viewport", compact(services::rope_document::ViewportContent{"a\n", 0, 1, 1}),
         R"({"text":"a\n","start_line":0,"end_line":1,"total_lines":1})"},
        {"rope meta", compact(services::rope_document::RopeDocumentMeta{"/big.txt", 10, 99}),
         R"({"file_id":"/big.txt","total_lines":10,"total_bytes":99})"},
        {"renamed", compact(commands::file::FileRenamedPayload{"/a", "/b"}), R"({"old_path":"/a","new_path":"/b"})"},
        {"recent, never ranked", compact(RecentProject{"/p", "P", "1700000000"}),
         R"({"path":"/p","name":"P","last_opened":"1700000000","pinned":false,"sort_order":null})"},
        {"recent entry", compact(menu::RecentEntry{"P", "/p"}), R"({"name":"P","path":"/p"})"},
        {"snapshot", compact(services::snapshots::SnapshotMeta{"snap-5", "s", 5, 2, 30}),
         R"({"id":"snap-5","name":"s","timestamp":5,"file_count":2,"total_bytes":30})"},
        {"stats day", compact(stats::DailyStats{"2024-02-29", -4, 3}),
         R"({"date":"2024-02-29","words_written":-4,"time_minutes":3})"},
        {"template info", compact(tpl::TemplateInfo{"novel", "Novel", "d", "fiction", true}),
         R"({"id":"novel","name":"Novel","description":"d","category":"fiction","builtin":true})"},
        {"template summary", compact(tf::TemplateFileSummary{"scene", tf::TemplateSource::Project, "Scene", tf::TemplateMode::NewFile}),
         R"({"id":"scene","source":"project","name":"Scene","mode":"new-file","description":null,"defaultFilename":null})"},
        {"template file", compact(tf::TemplateFile{{"x", tf::TemplateSource::Bundled, "X", tf::TemplateMode::Insert, "d", "f.md"}, "body"}),
         R"({"summary":{"id":"x","source":"bundled","name":"X","mode":"insert","description":"d","defaultFilename":"f.md"},"body":"body"})"},
        {"plugin without ui", compact(info),
         R"({"id":"canvas","name":"Canvas","version":"1.0","permissions":[],"active":false,"ui":null,"description":null,)"
         R"("author":null,"icon":null,"builtin":true,"enabled":true})"},
        {"plugin ui", compact(*with_ui.ui), R"({"type":"file-handler","entry":"ui.html","width":null,"label":null,"file_extensions":[]})"},
        {"replacement", compact(quillory_lib::commands::plugin::PluginReplacementResult{1, 4, "x"}), R"({"from":1,"to":4,"text":"x"})"},
        {"stream chunk", compact(ai::AiStreamEvent{ai::AiChunk{"hi"}}), R"({"kind":"chunk","data":"hi"})"},
        {"stream done", compact(ai::AiStreamEvent{ai::AiDone{}}), R"({"kind":"done"})"},
        {"stream 401", compact(ai::AiStreamEvent{ai::AiError{"denied", 401}}), R"({"kind":"error","message":"denied","status":401})"},
        {"stream cancelled", compact(ai::AiStreamEvent{ai::AiError{"cancelled", {}}}),
         R"({"kind":"error","message":"cancelled","status":null})"},
        {"agent stdout", compact(claude::ClaudeStreamEvent{claude::StdoutLine{"{}"}}), R"({"kind":"stdout-line","data":"{}"})"},
        {"agent stderr", compact(claude::ClaudeStreamEvent{claude::StderrLine{"w"}}), R"({"kind":"stderr-line","data":"w"})"},
        {"agent exit without code", compact(claude::ClaudeStreamEvent{claude::Exit{}}), R"({"kind":"exit","code":null})"},
        {"agent wait error", compact(claude::ClaudeStreamEvent{claude::WaitError{"wait failed: x"}}),
         R"({"kind":"error","message":"wait failed: x"})"},
        {"detected cli", compact(claude::DetectedCli{"/usr/bin/claude", {}}), R"({"path":"/usr/bin/claude","version":null})"},
        {"session file", compact(ai_files::AiSessionFile{"s1", ai_files::AiSessionKind::Agent, "/p/agent-s1.json", {}}),
         R"({"id":"s1","kind":"agent","path":"/p/agent-s1.json","updatedAt":null})"},
        {"prompt assets", compact(ai_files::AiPromptAssets{}), R"({"commands":[],"skills":[],"memory":null})"},
        {"effective settings in scratch mode", compact(EffectiveSettings{}),
         R"({"view":{"sort_mode":"numeric-asc","show_hidden_files":false,"wrap_file_names":false,"sidebar_font_size":14},)"
         R"("new_file":{"template":"第{N}章-{title}","detect_from_folder":true,"auto_rename_from_h1":true,)"
         R"("default_dir":null,"last_used_dir":null},"plugins":{"enabled":{}},"is_project_scoped":false})"},
        {"view with one field", compact(quillory_lib::models::settings::ViewConfig{.sort_mode = "name-asc"}), R"({"sort_mode":"name-asc"})"},
    };
    // All cases run even after one fails, so a single run reports every differing record.
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected) << c.what;
}

// Checks how each record reacts to bad input through the full error text. The column counts to the
// last character read. In `{"path":"/p","name":"P"}` the closing brace is character 24, where the
// missing last_opened is noticed. In the numeric case the 17 ends at column 40.
TEST(Records, ReadingRulesPerRecord) {
    struct Case {
        std::string what;
        std::string got;
        std::string expected;
    };
    // These show that last_opened must be a string and sort_order a whole i64. Front matter mode
    // accepts only the hyphenated spelling. A header must be a two-item pair. time_minutes is
    // unsigned, while words_written elsewhere may be negative.
    const std::vector<Case> cases = {
        {"recent without last_opened", read_error<RecentProject>(R"({"path":"/p","name":"P"})"), "missing field `last_opened` at line 1 column 24"},
        {"recent with numeric last_opened", read_error<RecentProject>(R"({"path":"/p","name":"P","last_opened":17})"),
         "invalid type: integer `17`, expected a string at line 1 column 40"},
        {"recent with fractional rank", read_error<RecentProject>(R"({"path":"/p","name":"P","last_opened":"1","sort_order":1.5})"),
         "invalid type: floating point `1.5`, expected i64 at line 1 column 58"},
        {"front matter with underscore mode", read_error<tf::TemplateFrontMatterInput>(R"({"name":"n","mode":"new_file"})"),
         "unknown variant `new_file`, expected `insert` or `new-file` at line 1 column 29"},
        {"front matter with mode alone", read_error<tf::TemplateFrontMatterInput>(R"({"mode":"insert"})"),
         "missing field `name` at line 1 column 17"},
        {"spawn without extra_args", read_error<claude::ClaudeSpawnRequest>(R"({"session_uuid":"u","add_dirs":[]})"),
         "missing field `extra_args` at line 1 column 34"},
        {"fetch without sse", read_error<ai::AiFetchRequest>(R"({"url":"https://x","headers":[],"body":"{}"})"),
         "missing field `sse` at line 1 column 44"},
        {"fetch header without value", read_error<ai::AiFetchRequest>(R"({"url":"u","headers":[["a"]],"body":"","sse":true})"),
         "invalid length 1, expected a tuple of size 2 at line 1 column 27"},
        {"capitalised session kind", read_error<ai_files::AiSessionKind>(R"("Talk")"),
         "unknown variant `Talk`, expected `talk` or `agent` at line 1 column 6"},
        {"daily entry with negative minutes", read_error<stats::DailyDocument>(R"({"2024-01-01":{"words_written":1,"time_minutes":-1}})"),
         "invalid value: integer `-1`, expected u64 at line 1 column 50"},
        {"daily document as list", read_error<stats::DailyDocument>("[]"), "invalid type: sequence, expected a map at line 1 column 2"},
        {"snapshot timestamp as text",
         read_error<quillory_lib::services::snapshots::SnapshotMeta>(R"({"id":"snap-1","name":"n","timestamp":"1","file_count":1,"total_bytes":1})"),
         "invalid type: string \"1\", expected u64 at line 1 column 41"},
        {"empty plugin settings", read_error<quillory_lib::commands::plugin::PluginSettings>("{}"), "missing field `enabled` at line 1 column 2"},
    };
    // Error texts are compared in full, so a change in wording or position breaks these cases.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

    // An old recent-projects entry reads unpinned and unranked, and is written with both keys.
    auto old = wire::from_json_text<std::vector<RecentProject>>(R"([{"path":"/p","name":"P","last_opened":"1600000000"}])");
    // ASSERT rather than EXPECT, because the next line dereferences the result and must not run on
    // a read failure.
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(wire::to_compact(wire::write(*old)),
              R"([{"path":"/p","name":"P","last_opened":"1600000000","pinned":false,"sort_order":null}])");
    // A negative rank is kept as it is, which shows sort_order is signed and not clamped.
    auto ranked = wire::from_json_text<RecentProject>(R"({"path":"/p","name":"P","last_opened":"1","sort_order":-5})");
    ASSERT_TRUE(ranked.has_value());
    EXPECT_EQ(ranked->sort_order, -5);

    // Both spellings are present. Only the camelCase key is read, and the snake_case one is
    // skipped without an error, so unknown keys are tolerated here. An absent description reads as
    // an empty optional.
    auto input = wire::from_json_text<tf::TemplateFrontMatterInput>(
        R"({"name":"n","mode":"new-file","default_filename":"lost.md","defaultFilename":"kept.md"})");
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(input->default_filename, "kept.md");
    EXPECT_FALSE(input->description.has_value());
    // With only the snake_case spelling the filename stays unset, so that spelling is not an
    // alias.
    auto snake_only = wire::from_json_text<tf::TemplateFrontMatterInput>(R"({"name":"n","mode":"insert","default_filename":"lost.md"})");
    ASSERT_TRUE(snake_only.has_value());
    EXPECT_FALSE(snake_only->default_filename.has_value());

    // Explicit empty lists and a null cwd read back equal to a request that sets only
    // session_uuid. Null therefore reads as unset, and the omitted fields take their defaults.
    auto spawn = wire::from_json_text<claude::ClaudeSpawnRequest>(R"({"session_uuid":"u","add_dirs":[],"extra_args":[],"cwd":null})");
    ASSERT_TRUE(spawn.has_value());
    EXPECT_EQ(*spawn, (claude::ClaudeSpawnRequest{.session_uuid = "u"}));

    // Days are written in ascending date order whatever order they were read in.
    auto days = wire::from_json_text<stats::DailyDocument>(
        R"({"2024-03-10":{"words_written":5,"time_minutes":1},"2024-02-29":{"words_written":-3,"time_minutes":2}})");
    // Stops here on failure, since the output check dereferences the read map.
    ASSERT_TRUE(days.has_value());
    // Pretty output uses two-space indents, and days are sorted by key text rather than kept in
    // input order. The negative count is written unchanged.
    EXPECT_EQ(wire::to_pretty(wire::write(*days)),
              "{\n  \"2024-02-29\": {\n    \"words_written\": -3,\n    \"time_minutes\": 2\n  },\n"
              "  \"2024-03-10\": {\n    \"words_written\": 5,\n    \"time_minutes\": 1\n  }\n}");
}

// Template metadata and plugin manifests are read from TOML. A missing field gets a default or
// gives an error, and the error text ends with a newline.
TEST(Records, TomlRecordsOfTemplatesAndPlugins) {
    // The version key has no field in TemplateMeta and is ignored. The missing description
    // defaults to empty and the missing category to "custom".
    auto meta = tpl::parse_template_meta_toml("id = \"t1\"\nname = \"Mine\"\nversion = \"9\"\n");
    ASSERT_TRUE(meta.has_value()) << meta.error();
    EXPECT_EQ(*meta, (tpl::TemplateMeta{"t1", "Mine", "", "custom"}));
    // Writes all four keys in a fixed order, even the empty description. The version read earlier
    // is not kept.
    EXPECT_EQ(tpl::serialize_template_meta_toml(*meta), "id = \"t1\"\nname = \"Mine\"\ndescription = \"\"\ncategory = \"custom\"\n");
    // An explicit empty category stays empty, so the "custom" default applies only when the key is
    // absent.
    auto empty_category = tpl::parse_template_meta_toml("id = \"t\"\nname = \"n\"\ncategory = \"\"\n");
    ASSERT_TRUE(empty_category.has_value());
    EXPECT_EQ(empty_category->category, "");
    // name has no default, so leaving it out is an error, and the text ends with a newline.
    auto no_name = tpl::parse_template_meta_toml("id = \"t\"\n");
    ASSERT_FALSE(no_name.has_value());
    EXPECT_EQ(no_name.error(), "missing field `name`\n");

    // The smallest accepted manifest is the [plugin] table with its three keys. Permissions
    // default to empty and the ui table to absent.
    auto minimal = plugin::parse_plugin_manifest_toml("[plugin]\nid = \"p\"\nname = \"P\"\nversion = \"1\"\n");
    ASSERT_TRUE(minimal.has_value()) << minimal.error();
    EXPECT_TRUE(minimal->plugin.permissions.empty());
    EXPECT_FALSE(minimal->ui.has_value());
    // A width of 4294967295, which is 2^32 − 1, is the largest u32 and is accepted. An empty
    // extension list is kept as present and empty.
    auto ui = plugin::parse_plugin_manifest_toml(
        "[plugin]\nid = \"p\"\nname = \"P\"\nversion = \"1\"\npermissions = [\"write\"]\n"
        "[ui]\ntype = \"file-handler\"\nentry = \"index.html\"\nfile_extensions = []\nwidth = 4294967295\n");
    ASSERT_TRUE(ui.has_value()) << ui.error();
    EXPECT_EQ(ui->ui->ui_type, "file-handler");
    EXPECT_EQ(ui->ui->file_extensions, std::vector<std::string>{});
    EXPECT_EQ(ui->ui->width, 4294967295u);

    // Failing manifests are checked only by the tail of the error, because what comes before it
    // varies. Inside the [ui] table that tail starts with a newline.
    struct Case {
        std::string what;
        std::string text;
        std::string reason;
    };
    // A flat manifest without the [plugin] table fails. The ui key must be spelled type, not
    // ui_type. width must fit u32, so −1 and 2^32 are both refused.
    const std::vector<Case> failing = {
        {"flat manifest", "id = \"p\"\nname = \"P\"\nversion = \"1\"\n", "missing field `plugin`\n"},
        {"ui without entry", "[plugin]\nid = \"p\"\nname = \"P\"\nversion = \"1\"\n[ui]\ntype = \"panel\"\n", "\nmissing field `entry`\n"},
        {"ui_type instead of type", "[plugin]\nid = \"p\"\nname = \"P\"\nversion = \"1\"\n[ui]\nui_type = \"panel\"\nentry = \"e\"\n",
         "\nmissing field `type`\n"},
        {"negative width", "[plugin]\nid = \"p\"\nname = \"P\"\nversion = \"1\"\n[ui]\ntype = \"panel\"\nentry = \"e\"\nwidth = -1\n",
         "\ninvalid value: integer `-1`, expected u32\n"},
        {"width beyond 32 bits", "[plugin]\nid = \"p\"\nname = \"P\"\nversion = \"1\"\n[ui]\ntype = \"panel\"\nentry = \"e\"\nwidth = 4294967296\n",
         "\ninvalid value: integer `4294967296`, expected u32\n"},
    };
    // ASSERT_FALSE inside the loop ends the whole test at the first manifest that reads without
    // error.
    for (const auto& c : failing) {
        auto r = plugin::parse_plugin_manifest_toml(c.text);
        ASSERT_FALSE(r.has_value()) << c.what;
        EXPECT_TRUE(r.error().ends_with(c.reason)) << c.what << ": " << r.error();
    }
}

// Writes the pretty form and reads it back, which also shows the reader accepts whitespace. T
// needs operator== and a reader for its own written form.
template <class T>
void expect_round_trip(const T& value) {
    auto back = wire::from_json_text<T>(wire::to_pretty(wire::write(value)));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, value);
}

// Each record, written and read back, equals the original, including unset optionals, negatives
// and non-ASCII text.
TEST(Records, EveryRecordRoundTrips) {
    using namespace quillory_lib;
    // One file has both line and col and one has neither, so both null and set positions must come
    // back.
    expect_round_trip(models::CliOpenPayload{{{"/a", 1, 2}, {"/b", {}, {}}}, {"/f"}, true, "quillory-1"});
    expect_round_trip(services::file_routing::OpenFileDeliver{"/a", 1, {}, "main"});
    expect_round_trip(services::file_routing::RouteResult{"main"});
    // The non-ASCII name must survive in the pretty form, and the negative rank with pinned true
    // must survive too.
    expect_round_trip(RecentProject{"/p", "名前", "1700000000", true, -5});
    // The nested daily list and file list both hold negative values, so signed fields must stay
    // signed through a write and a read.
    expect_round_trip(stats::WritingStatsOverview{{{"2024-01-01", -2, 3}}, 10, {{"a.md", "/p/a.md", 10}}, 1, -2, 3});
    expect_round_trip(tf::TemplateFile{{"x", tf::TemplateSource::Project, "X", tf::TemplateMode::NewFile, {}, "f.md"}, "b"});
    expect_round_trip(tf::TemplateFrontMatterInput{"n", tf::TemplateMode::Insert, "d", {}});
    // Every optional plugin field is set here, the reverse of the earlier case where they were all
    // left out.
    expect_round_trip(plugin::PluginInfo{"p", "P", "1", {"write"}, true, plugin::PluginUiConfig{"panel", "e", 300, "L", {{".x"}}},
                                         "d", "a", "i", false, true});
    // A map with both false and true entries, so a false value must not be dropped.
    expect_round_trip(quillory_lib::commands::plugin::PluginSettings{{{"a", false}, {"b", true}}});
    expect_round_trip(ai::AiFetchRequest{"https://x", {{"Authorization", "Bearer k"}}, "{}", true});
    // A spawn request with every field set.
    expect_round_trip(claude::ClaudeSpawnRequest{"/c", "/w", "sys", {"/p"}, "plan", "m", "u", true, {"--x"}});
    expect_round_trip(ai_files::AiPromptAssets{{{"commands/a.md", "command", "/p/a.md", "a", "c"}}, {}, {{"memory.md", "memory", "/m", "memory", ""}}});
    // updatedAt is a millisecond-scale number far above 2^32, so it must round trip as a 64-bit
    // integer.
    expect_round_trip(ai_files::AiSessionFile{"s", ai_files::AiSessionKind::Talk, "/p", 1700000000123});
    // The path setting is set to an empty string, not left unset. Its skip rule drops only an
    // unset value, so the empty string is written and must read back as empty, not as absent.
    GlobalSettings settings;
    settings.view.sidebar_font_size = 40;
    settings.new_file.template_ = "{N}";
    settings.plugins.enabled["x"] = false;
    settings.pandoc_path = "";
    expect_round_trip(settings);
    expect_round_trip(EffectiveSettings{});
    // show_hidden_files is set explicitly to false in the project config, so the round trip covers
    // a set-to-false field.
    quillory_lib::models::project::ProjectConfig project;
    project.project.name = "n";
    project.view.show_hidden_files = false;
    expect_round_trip(project);
}

// Converts a clock time to Unix-seconds text, a UTC day and a UTC instant.
TEST(Records, TimeForms) {
    namespace tf = quillory_lib::models::time_forms;
    struct Case {
        int64_t unix_seconds;
        std::string text, day, instant;
    };
    // 951782400 is exactly 11016 × 86400, so it falls at midnight. 1709251199 is 19782 × 86400 +
    // 86399, the last second of a day. 1700000000 leaves 80000 seconds, which is 22:13:20.
    // 4102444799 is above 2^31, so a 32-bit count would overflow.
    const std::vector<Case> cases = {
        {0, "0", "1970-01-01", "1970-01-01T00:00:00Z"},
        {951782400, "951782400", "2000-02-29", "2000-02-29T00:00:00Z"},
        {1709251199, "1709251199", "2024-02-29", "2024-02-29T23:59:59Z"},
        {1700000000, "1700000000", "2023-11-14", "2023-11-14T22:13:20Z"},
        {4102444799, "4102444799", "2099-12-31", "2099-12-31T23:59:59Z"},
    };
    for (const auto& c : cases) {
        // A fraction of a second never rounds up into the next second or day.
        const auto t = tf::Clock::time_point(std::chrono::seconds(c.unix_seconds)) + std::chrono::milliseconds(999);
        // With 999 ms added, each of the three forms must still show the whole second, which means
        // truncating rather than rounding.
        EXPECT_EQ(tf::unix_seconds_text(t), c.text);
        EXPECT_EQ(tf::utc_day(t), c.day);
        EXPECT_EQ(tf::utc_instant(t), c.instant);
    }
}

// The diagnostic text names both fields in struct style, with the path quoted and the boolean
// bare.
TEST(Records, PortableConfigHasOnlyItsDiagnosticText) {
    EXPECT_EQ(quillory_lib::models::debug_text({.enabled = true, .data_root = "/opt/Quillory/data"}),
              "PortableConfig { enabled: true, data_root: \"/opt/Quillory/data\" }");
}

// Describing a record also registers every named type it reaches, together with its renames, skip
// rules, defaults, tags and doc text.
TEST(Records, TypedDescriptionsCarryNamesModulesAndMarks) {
    // One registry is shared by all describe calls, so a type reached from several records is
    // looked up once by its path.
    typed::NamedTypeRegistry reg;
    wire::describe<GlobalSettings>(reg);
    wire::describe<EffectiveSettings>(reg);
    wire::describe<quillory_lib::models::project::ProjectConfig>(reg);
    wire::describe<RecentProject>(reg);
    wire::describe<plugin::PluginInfo>(reg);
    wire::describe<tf::TemplateFile>(reg);
    wire::describe<ai_files::AiPromptAssets>(reg);
    wire::describe<ai_files::AiSessionFile>(reg);
    wire::describe<claude::ClaudeSpawnRequest>(reg);
    wire::describe<quillory_lib::models::CliOpenPayload>(reg);

    // Nested types such as ViewConfig are found although only their parents were described. The
    // last two paths leave out the models segment, so registry paths need not match C++
    // namespaces.
    for (const char* path : {"quillory_lib::models::settings::GlobalSettings", "quillory_lib::models::settings::ViewConfig",
                             "quillory_lib::models::settings::ResolvedNewFile", "quillory_lib::models::project::ProjectMeta",
                             "quillory_lib::commands::recent::RecentProject", "quillory_lib::models::plugin::PluginUiConfig",
                             "quillory_lib::commands::template_files::TemplateMode", "quillory_lib::commands::ai_files::AiSessionKind",
                             "quillory_lib::PendingFile", "quillory_lib::CliOpenPayload"})
        EXPECT_NE(reg.find(path), nullptr) << path;

    // Looks up a field by name. If it is missing, records a failure and returns a static empty
    // FieldDesc, so the remaining checks still run.
    auto field = [&](const char* type, const char* name) -> const typed::FieldDesc& {
        const auto* def = reg.find(type);
        EXPECT_NE(def, nullptr) << type;
        for (const auto& f : def->fields)
            if (f.name == name) return f;
        ADD_FAILURE() << type << "." << name;
        static typed::FieldDesc none;
        return none;
    };
    // Every GlobalSettings field takes its default when missing. The doc text keeps its leading
    // space.
    const auto* global = reg.find("quillory_lib::models::settings::GlobalSettings");
    for (const auto& f : global->fields) EXPECT_TRUE(f.default_on_missing) << f.name;
    EXPECT_EQ(global->doc, " Shape written to `~/.quillory/settings.json`.");
    // skip_if holds the name of a predicate, and an empty string means the field is always
    // written.
    EXPECT_EQ(field("quillory_lib::models::settings::GlobalSettings", "pandoc_path").skip_if, "Option::is_none");
    EXPECT_EQ(field("quillory_lib::models::settings::ViewConfig", "sidebar_font_size").type,
              typed::TypeDesc::optional(typed::TypeDesc::primitive("u16")));
    // default_dir has no skip rule and no default, which matches the null it showed in the compact
    // form.
    EXPECT_EQ(field("quillory_lib::models::settings::ResolvedNewFile", "default_dir").skip_if, "");
    EXPECT_FALSE(field("quillory_lib::models::settings::ResolvedNewFile", "default_dir").default_on_missing);
    // The project view is left out when it equals its default. new_file keeps its own name even as
    // an explicit rename.
    EXPECT_EQ(field("quillory_lib::models::project::ProjectConfig", "view").skip_if, "is_default_view");
    EXPECT_EQ(field("quillory_lib::models::project::ProjectConfig", "new_file").rename, "new_file");
    EXPECT_EQ(field("quillory_lib::models::project::ProjectMeta", "project_type").rename, "type");
    // sort_order defaults when missing but is always written, as the old recent entry showed.
    EXPECT_TRUE(field("quillory_lib::commands::recent::RecentProject", "sort_order").default_on_missing);
    EXPECT_EQ(field("quillory_lib::commands::recent::RecentProject", "sort_order").skip_if, "");
    EXPECT_TRUE(field("quillory_lib::models::plugin::PluginUiConfig", "width").default_on_missing);
    EXPECT_EQ(field("quillory_lib::models::plugin::PluginUiConfig", "ui_type").rename, "type");
    EXPECT_TRUE(field("quillory_lib::commands::claude_bridge::ClaudeSpawnRequest", "resume").default_on_missing);
    // Rename rules at type level: camel case for summary fields and kebab case for session kind
    // variants.
    EXPECT_EQ(reg.find("quillory_lib::commands::template_files::TemplateFileSummary")->rename_all, typed::RenameRule::CamelCase);
    EXPECT_EQ(reg.find("quillory_lib::commands::ai_files::AiSessionKind")->rename_all, typed::RenameRule::KebabCase);
    // TemplateInfo is in no described record, so it never reaches the registry.
    EXPECT_EQ(reg.find("quillory_lib::models::template::TemplateInfo"), nullptr);  // not named by these records
    // The image host and publish types were not described directly. They are reached through one
    // of the records above, and their config fields are flattened into the parent.
    EXPECT_EQ(reg.find("quillory_lib::models::image_host::ImageHostSettings")->form, typed::NamedTypeDefinition::Form::Record);
    EXPECT_TRUE(field("quillory_lib::models::image_host::HostConfig", "config").flatten);
    EXPECT_TRUE(field("quillory_lib::models::publish::ChannelConfig", "config").flatten);
    // ProviderConfig is tagged by a "provider" key. wire_name applies the snake case rule to the
    // second variant, and at() throws if there are fewer than two variants.
    const auto* provider = reg.find("quillory_lib::models::image_host::ProviderConfig");
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->tag, "provider");
    EXPECT_EQ(provider->rename_all, typed::RenameRule::SnakeCase);
    EXPECT_EQ(provider->wire_name(provider->variants.at(1)), "aliyun_oss");
    // PlatformConfig's second variant carries an explicit rename, not a name derived from a
    // type-level rule.
    const auto* platform = reg.find("quillory_lib::models::publish::PlatformConfig");
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->tag, "platform");
    EXPECT_EQ(platform->variants.at(1).rename, "wordpress_self_hosted");
}

}  // namespace
