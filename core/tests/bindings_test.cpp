// The command metadata and the generated front-end bindings: order, kinds, result
// forms, argument types, and the committed bindings file being current.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/dispatcher.h"
#include "lib/bindings_ts.h"
#include "lib/commands_table.h"
#include "lib/registry.h"
#include "models/wire/wire.h"
#include "test_support.h"

namespace {

using namespace quillory_lib;
namespace typed = quillory_lib::models::typed;
namespace wire = quillory_lib::models::wire;
using typed::TypeDesc;

// Searches linearly by name in registration order. It throws on a miss rather than return an end
// iterator, so a renamed command fails the test with its name.
const dispatch::CommandMetadata& find(const CommandRegistry& reg, std::string_view name) {
    auto it = std::find_if(reg.commands.begin(), reg.commands.end(), [&](const auto& c) { return c.name == name; });
    if (it == reg.commands.end()) throw std::runtime_error("no command " + std::string(name));
    return *it;
}

TEST(CommandMetadata, OrderKindsAndResultForms) {
    const CommandRegistry reg = make_command_registry();
    // The registry has 124 commands, read_file first and test_sync_connection last. The table from
    // command_table must list the same names in the same order with the same async flags.
    // Collecting the names into a set proves that none repeats.
    ASSERT_EQ(reg.commands.size(), 124u);
    EXPECT_EQ(reg.commands.front().name, "read_file");
    EXPECT_EQ(reg.commands.back().name, "test_sync_connection");
    const auto& table = command_table();
    ASSERT_EQ(table.size(), 124u);
    std::set<std::string> names;
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].name, reg.commands[i].name);
        EXPECT_EQ(table[i].is_async, reg.commands[i].is_async);
        names.insert(table[i].name);
    }
    EXPECT_EQ(names.size(), 124u);

    // sync gathers the commands that are not async, and raw those whose can_fail is false. Both
    // are compared with exact sets below, so adding a command of either kind means updating the
    // lists.
    std::set<std::string> sync, raw;
    size_t with_doc = 0;
    for (const auto& c : reg.commands) {
        if (!c.is_async) sync.insert(c.name);
        if (!c.can_fail()) raw.insert(c.name);
        if (!c.doc.empty()) ++with_doc;
        // No command may carry a deprecation.
        EXPECT_FALSE(c.deprecation.has_value());
    }
    EXPECT_EQ(sync, (std::set<std::string>{"rope_open", "rope_get_lines", "rope_apply_edit", "rope_close",
                                           "rope_line_to_char", "get_pending_open_files", "get_pending_open_projects",
                                           "log_startup_phase", "ai_fetch_stream_cancel", "list_ai_sessions",
                                           "read_ai_session", "write_ai_session", "delete_ai_session",
                                           "list_ai_prompt_assets", "write_ai_memory", "claude_cli_detect",
                                           "set_window_appearance"}));
    EXPECT_EQ(raw, (std::set<std::string>{"is_portable_mode", "get_pending_open_files", "get_pending_open_projects",
                                          "route_single_file_open_cmd", "log_startup_phase", "claude_cli_detect",
                                          "set_window_appearance"}));
    // 44 commands carry doc text. The doc keeps the space that followed the comment marker, which
    // is why the set_project_pinned text, with that space, is 75 characters.
    EXPECT_EQ(with_doc, 44u);
    const auto& pinned = find(reg, "set_project_pinned");
    EXPECT_EQ(pinned.doc, " Pin or unpin a single project. Pinned projects always sort above unpinned.");
    EXPECT_EQ(pinned.doc.size(), 75u);
}

TEST(CommandMetadata, ArgumentsAndTypes) {
    const CommandRegistry reg = make_command_registry();
    auto arg_names = [&](std::string_view cmd) {
        std::vector<std::string> out;
        for (const auto& a : find(reg, cmd).arguments) out.push_back(a.name);
        return out;
    };
    using Names = std::vector<std::string>;
    // Argument names are kept in snake_case here; the camelCase forms appear only in the generated
    // TypeScript.
    EXPECT_EQ(arg_names("read_file"), Names{"path"});
    EXPECT_EQ(arg_names("rename_item"), (Names{"old_path", "new_name", "allow_collision_bump"}));
    for (const char* none : {"stop_file_watcher", "get_recent_projects", "list_plugins", "get_plugin_commands",
                             "get_pending_open_files", "cli_shim_status", "claude_cli_detect"})
        EXPECT_TRUE(arg_names(none).empty()) << none;

    // Builds a primitive type description from a name as the metadata spells it, such as usize,
    // i64 or u64.
    const auto u = [](const char* n) { return TypeDesc::primitive(n); };
    const auto& lines = find(reg, "rope_get_lines");
    // Index 0 of rope_get_lines is left unchecked; only its second and third arguments are
    // asserted as usize.
    EXPECT_EQ(lines.arguments[1].type, u("usize"));
    EXPECT_EQ(lines.arguments[2].type, u("usize"));
    // result.args[0] is the success type held inside the result's wrapper.
    EXPECT_EQ(find(reg, "rope_apply_edit").result.args[0], u("usize"));
    EXPECT_EQ(find(reg, "record_writing_stats").arguments[1].type, u("i64"));
    EXPECT_EQ(find(reg, "record_writing_stats").arguments[2].type, u("u64"));
    EXPECT_EQ(find(reg, "submit_file_open_bid").arguments[0].type, u("u64"));
    EXPECT_EQ(find(reg, "set_plugin_document_state").arguments[1].type, u("u32"));
    EXPECT_EQ(find(reg, "log_startup_phase").arguments[1].type, u("f64"));
    // An optional argument is an optional wrapper around the primitive. The generated
    // routeSingleFileOpenCmd below shows it as number | null.
    EXPECT_EQ(find(reg, "route_single_file_open_cmd").arguments[2].type, TypeDesc::optional(u("u32")));
    EXPECT_EQ(find(reg, "read_image_bytes").result.args[0], TypeDesc::list(u("u8")));
    EXPECT_EQ(find(reg, "test_sync_connection").result.args[0], u("bool"));
    // Nothing is the empty tuple, wrapped or not.
    EXPECT_EQ(find(reg, "delete_item").result.args[0], TypeDesc::unit());
    // Commands that cannot fail carry their result type bare, with no wrapper: unit for
    // set_window_appearance, and an optional named record for claude_cli_detect.
    EXPECT_EQ(find(reg, "set_window_appearance").result, TypeDesc::unit());
    EXPECT_EQ(find(reg, "claude_cli_detect").result,
              TypeDesc::optional(TypeDesc::named("quillory_lib::commands::claude_bridge::DetectedCli")));

    // The event payload is entered first; Result and each record once.
    ASSERT_FALSE(reg.types.types().empty());
    // The type registry lists the CLI open payload first, ahead of every command's types.
    EXPECT_EQ(reg.types.types()[0].full_path(), "quillory_lib::CliOpenPayload");
    std::set<std::string> paths;
    // insert(...).second is false for a repeat, which flags a type entered twice.
    for (const auto& t : reg.types.types()) EXPECT_TRUE(paths.insert(t.full_path()).second) << t.full_path();
    EXPECT_TRUE(paths.contains("std::result::Result"));
    EXPECT_TRUE(paths.contains("quillory_lib::models::image_host::ProviderConfig"));
}

TEST(Bindings, GeneratedFunctionsFollowTheMetadata) {
    const std::string ts = bindings::generate_typescript(make_command_registry());
    // Each piece is a fragment searched anywhere in the output. Fallible commands return
    // Promise<Result<T, string>> through wrapResult; the others call invoke directly. Arguments
    // are camelCase in a shorthand object, nullable ones are typed T | null, and a doc comment is
    // emitted as a JSDoc block above its method.
    const std::vector<std::string> expected = {
        "  async readFile(path: string): Promise<Result<string, string>> {\n"
        "    return wrapResult(invoke<string>('read_file', { path }));\n",
        "  async listDirectory(path: string, showHidden: boolean | null): Promise<Result<FileEntry[], string>> {\n"
        "    return wrapResult(invoke<FileEntry[]>('list_directory', { path, showHidden }));\n",
        "  async createScratchFile(): Promise<Result<string, string>> {\n"
        "    return wrapResult(invoke<string>('create_scratch_file'));\n",
        "  async isPortableMode(): Promise<PortableModeInfo> {\n"
        "    return invoke<PortableModeInfo>('is_portable_mode');\n",
        "  async ropeClose(fileId: string): Promise<Result<null, string>> {\n",
        "  async uploadImageS3(bytes: number[], filename: string, mime: string, config: ProviderConfig)",
        "  async writeBinaryFile(path: string, base64Data: string)",
        "  async publishToWordpressCom(input: PublishInput, config: PlatformConfig)",
        "  async setWindowAppearance(dark: boolean): Promise<null> {\n",
        "  async routeSingleFileOpenCmd(sourceLabel: string | null, path: string, line: number | null, col: number | null, "
        "forceNew: boolean): Promise<RouteResult> {\n",
        "  /**\n   * Pin or unpin a single project. Pinned projects always sort above unpinned.\n   */\n"
        "  async setProjectPinned(path: string, pinned: boolean)",
        "export type ClipboardImage = { bytes: number[]; mime: string; width: number; height: number };\n",
        "export type FileEntry = { name: string; path: string; is_dir: boolean; size: number; mtime: number | null; "
        "ctime: number | null };\n",
    };
    for (const auto& piece : expected) EXPECT_NE(ts.find(piece), std::string::npos) << piece;
    // The generic Result is the front end's own type, not a generated one.
    EXPECT_EQ(ts.find("export type Result"), std::string::npos);
    // One binding per command, in registration order.
    size_t last = 0;
    // Each command's method must exist and lie strictly after the previous command's, so a missing
    // or out-of-order binding fails with that command's name.
    for (const auto& c : make_command_registry().commands) {
        const size_t at = ts.find("  async " + typed::snake_to_camel(c.name) + "(");
        ASSERT_NE(at, std::string::npos) << c.name;
        EXPECT_GT(at, last) << c.name;
        last = at;
    }
}

// Small local types, described through the wire specialisations below, let the rendering rules be
// checked without the real command set.
struct Flag {
    bool on = false;
};
// Covers the three field forms: required, omittable (the key may be absent) and nullable (present
// but possibly null).
struct Named {
    std::string display_name;
    std::optional<uint64_t> updated_at;
    std::optional<std::string> note;
};
enum class Shade { Light, DarkBlue };
struct Ghost {
    std::string admin_url;
};
struct Medium {};
// Deriving from the variant and inheriting its constructors makes Platform a distinct type that
// can have its own wire::Tagged description.
struct Platform : std::variant<Ghost, Medium> {
    using variant::variant;
};
// Channel flattens its Platform, so the tag and variant fields sit beside id in the generated
// type.
struct Channel {
    std::string id;
    Platform platform;
};

}  // namespace

template <>
struct wire::Record<Named> {
    // The display name, module, doc and rename rule shape the emitted type. With CamelCase,
    // display_name is written as displayName.
    static constexpr const char* name = "Named";
    static constexpr const char* module = "quillory_lib::commands::template_files";
    static constexpr const char* doc = " A named thing.";
    static constexpr auto rename_all = typed::RenameRule::CamelCase;
    // omittable renders as an optional property (updatedAt?: number | null), while nullable
    // renders as a required one that may be null (note: string | null).
    static auto fields() {
        return std::tuple{wire::required("display_name", &Named::display_name),
                          wire::omittable("updated_at", &Named::updated_at),
                          wire::nullable("note", &Named::note)};
    }
};
template <>
struct wire::Enum<Shade> {
    static constexpr const char* name = "Shade";
    static constexpr const char* module = "quillory_lib::models::settings";
    // KebabCase turns the variants Light and DarkBlue into "light" and "dark-blue".
    static constexpr auto rename_all = typed::RenameRule::KebabCase;
    static auto variants() { return std::array{wire::unit(Shade::Light, "Light"), wire::unit(Shade::DarkBlue, "DarkBlue")}; }
};
template <>
struct wire::Record<Ghost> {
    // Ghost's and Medium's descriptions give only fields. The expected output inlines those fields
    // into Platform's alternatives rather than declaring a separate type for either.
    static auto fields() { return std::tuple{wire::required("admin_url", &Ghost::admin_url)}; }
};
template <>
struct wire::Record<Medium> {
    static auto fields() { return std::tuple{}; }
};
template <>
struct wire::Tagged<Platform> {
    static constexpr const char* name = "Platform";
    static constexpr const char* module = "quillory_lib::models::publish";
    // Internally tagged: each alternative becomes an object whose platform key holds the variant
    // name, which SnakeCase turns from Ghost into ghost, beside that variant's own fields.
    static constexpr const char* tag = "platform";
    static constexpr auto rename_all = typed::RenameRule::SnakeCase;
    static auto variants() { return std::tuple{wire::alternative<Ghost>("Ghost"), wire::alternative<Medium>("Medium")}; }
};
template <>
struct wire::Record<Channel> {
    static constexpr const char* name = "Channel";
    static constexpr const char* module = "quillory_lib::models::publish";
    static auto fields() {
        // flattened makes the platform field an intersection with Platform, as in { id: string } &
        // Platform, instead of a property.
        return std::tuple{wire::required("id", &Channel::id), wire::required("platform", &Channel::platform).flattened()};
    }
};

namespace {

TEST(Bindings, RecordTypesFollowTheirDescriptions) {
    CommandRegistry reg;
    // The registry holds no commands, only these described types, so the output is checked for
    // their declarations alone.
    wire::describe<Named>(reg.types);
    wire::describe<Shade>(reg.types);
    wire::describe<Channel>(reg.types);
    wire::describe<std::map<std::string, bool>>(reg.types);
    const std::string ts = bindings::generate_typescript(reg);
    EXPECT_NE(ts.find("/**\n * A named thing.\n */\nexport type Named = { displayName: string; updatedAt?: number | null; "
                      "note: string | null };\n"),
              std::string::npos)
        << ts;
    EXPECT_NE(ts.find("export type Shade = \"light\" | \"dark-blue\";\n"), std::string::npos) << ts;
    EXPECT_NE(ts.find("export type Channel = { id: string } & Platform;\n"), std::string::npos) << ts;
    EXPECT_NE(ts.find("export type Platform = ({ platform: \"ghost\"; admin_url: string }) | ({ platform: \"medium\" });\n"),
              std::string::npos)
        << ts;
    // A map renders as an index signature, an optional element inside a list is parenthesised
    // before [], and a tuple becomes a TypeScript tuple.
    EXPECT_EQ(bindings::ts_type(TypeDesc::map(TypeDesc::primitive("string"), TypeDesc::primitive("bool"))),
              "{ [key in string]: boolean }");
    EXPECT_EQ(bindings::ts_type(TypeDesc::list(TypeDesc::optional(TypeDesc::primitive("string")))), "(string | null)[]");
    EXPECT_EQ(bindings::ts_type(TypeDesc::list(TypeDesc::tuple({TypeDesc::primitive("string"), TypeDesc::primitive("string")}))),
              "[string, string][]");
}

TEST(Bindings, CommittedFileIsCurrent) {
    // The macro supplies the path of the committed bindings file.
    const std::filesystem::path file = QUILLORY_BINDINGS_TS;
    const std::string generated = bindings::generate_typescript(make_command_registry());
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    // Comparing with == inside EXPECT_TRUE prints only the short hint on a mismatch, not both
    // whole files.
    EXPECT_TRUE(quillory_test::read_file(file) == generated)
        << file << " is out of date: build the quillory_bindings target and commit the file";

    // The build rewrites the file, so the check that counts is against what git holds.
    const auto repo = file.parent_path().parent_path().parent_path().parent_path();
    // Four parent_path steps climb from ui/src/lib/bindings.ts to the repository root. Outside a
    // git work tree, the check against git is skipped.
    const auto status = quillory_test::run_process({"git", "-C", repo.string(), "rev-parse", "--is-inside-work-tree"});
    if (status.status != 0) GTEST_SKIP() << "not a git work tree";
    // git diff --quiet exits 0 only when the working file matches the index. A regenerated file
    // that differs from what is staged or committed therefore fails here.
    const auto diff = quillory_test::run_process(
        {"git", "-C", repo.string(), "diff", "--quiet", "--", "ui/src/lib/bindings.ts"});
    EXPECT_EQ(diff.status, 0) << "ui/src/lib/bindings.ts differs from the committed (or staged) file: commit it";
}

}  // namespace

namespace {

// The stdio dispatcher settles the data root as the program does: `.quillory` under
// $HOME, or `data` beside the executable when the portable marker lies there; so the
// commands that need it answer instead of ending the process.
TEST(InvokeStdio, SettlesTheDataRootAsTheProgramDoes) {
    namespace fs = std::filesystem;
    quillory_test::TempDir dir;
    const fs::path home = dir / "home";
    fs::create_directories(home);
    // A copy of the tool in its own app folder, with an empty portable.dat beside it, gives the
    // portable case. The original binary, without the marker, gives the home case.
    const fs::path portable_tool = dir / "app" / "quillory_invoke_stdio";
    fs::create_directories(portable_tool.parent_path());
    fs::copy_file(QUILLORY_INVOKE_STDIO, portable_tool);
    quillory_test::write_file(dir / "app" / "portable.dat", "");
    // Two JSON lines on stdin: a query of the mode, and a write that needs the data root to exist.
    quillory_test::write_file(dir / "calls.jsonl",
                              "{\"id\":1,\"cmd\":\"is_portable_mode\"}\n"
                              "{\"id\":2,\"cmd\":\"add_recent_project\",\"args\":{\"path\":\"/books/saga\",\"name\":\"Saga\"}}\n");
    struct Case {
        fs::path tool;
        bool portable;
        fs::path data_root;
    };
    const Case cases[] = {{QUILLORY_INVOKE_STDIO, false, home / ".quillory"}, {portable_tool, true, dir / "app" / "data"}};
    for (const auto& c : cases) {
        quillory_test::ProcessOptions opts;
        // HOME points at the temporary home, so the non-portable data root is known in advance and
        // lies inside the temporary directory.
        opts.env = {{"HOME", home.string()}};
        // The shell redirects the calls file into the tool's stdin. $0 and $1 are the tool and the
        // file, passed after the script.
        const auto r = quillory_test::run_process(
            {"/bin/sh", "-c", "exec \"$0\" < \"$1\"", c.tool.string(), (dir / "calls.jsonl").string()}, opts);
        ASSERT_EQ(r.status, 0) << c.tool << "\n" << r.err;
        std::map<int, nlohmann::json> answers;
        std::istringstream lines(r.out);
        // Answers are keyed by id, so they are matched whatever order they arrive in.
        for (std::string line; std::getline(lines, line);) {
            const auto answer = nlohmann::json::parse(line);
            answers[answer["id"].get<int>()] = answer;
        }
        EXPECT_EQ(answers[1], (nlohmann::json{{"id", 1},
                                              {"ok", true},
                                              {"value", {{"enabled", c.portable}, {"data_root", c.data_root.string()}}}}))
            << c.tool;
        EXPECT_EQ(answers[2], (nlohmann::json{{"id", 2}, {"ok", true}, {"value", nullptr}})) << c.tool;
        // The recent project must actually be written under the data root that the first answer
        // reported.
        EXPECT_NE(quillory_test::read_file(c.data_root / "recent-projects.json").find("/books/saga"), std::string::npos)
            << c.data_root;
    }
}

// The tool's answers keep the key order the command wrote, as the page receives it.
TEST(InvokeStdio, AnswersKeepTheRecordsKeyOrder) {
    quillory_test::TempDir dir;
    quillory_test::write_file(dir / "book" / "a.md", "a");
    const nlohmann::json call = {{"id", 1}, {"cmd", "list_directory"}, {"args", {{"path", (dir / "book").string()}}}};
    quillory_test::write_file(dir / "calls.jsonl", call.dump() + "\n");
    quillory_test::ProcessOptions opts;
    opts.env = {{"HOME", dir.path().string()}};
    const auto r = quillory_test::run_process(
        {"/bin/sh", "-c", "exec \"$0\" < \"$1\"", QUILLORY_INVOKE_STDIO, (dir / "calls.jsonl").string()}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    // ordered_json keeps keys in the order they appear in the text, so the check sees the tool's
    // order rather than a sorted one.
    const auto answer = nlohmann::ordered_json::parse(r.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : answer.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "ok", "value"}));
    keys.clear();
    for (const auto& [key, value] : answer["value"].at(0).items()) keys.push_back(key);
    // The directory entry's keys must follow the FileEntry field order shown in the generated
    // bindings.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "is_dir", "size", "mtime", "ctime"}));
}

// The front end's bindings driving the real dispatcher: runs the vitest file that
// talks to quillory_invoke_stdio.
TEST(Bindings, EndToEndFromTheGeneratedBindings) {
    const std::filesystem::path ui = QUILLORY_UI_SOURCE_DIR;
    // The test is skipped when vitest is not installed under the front end's node_modules.
    if (!std::filesystem::exists(ui / "node_modules" / ".bin" / "vitest")) GTEST_SKIP() << "front-end packages not installed";
    quillory_test::TempDir dir;
    quillory_test::write_file(dir / "chapter.md", "# Chapter\n“One” line\n");
    quillory_test::ProcessOptions opts;
    opts.cwd = ui;
    std::string not_built;
    // Looks for the first command in the table that is not built and takes no arguments, then
    // hands its name to the test file. The name is empty if there is none.
    for (const auto& entry : command_table()) {
        typed::NamedTypeRegistry types;
        if (!entry.built && entry.describe(types).arguments.empty()) {
            not_built = entry.name;
            break;
        }
    }
    opts.env = {{"QUILLORY_INVOKE_STDIO", QUILLORY_INVOKE_STDIO},
                {"QUILLORY_E2E_DIR", dir.path().string()},
                {"QUILLORY_E2E_NOT_BUILT", not_built}};
    // The end-to-end run gets two minutes before it is stopped.
    opts.timeout_seconds = 120;
    const auto r = quillory_test::run_process(
        {(ui / "node_modules" / ".bin" / "vitest").string(), "run", "src/lib/bindings.e2e.test.ts"}, opts);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The vitest file is expected to report two passing tests, or three when a not-built command
    // name was supplied.
    EXPECT_NE(r.out.find(not_built.empty() ? "2 passed" : "3 passed"), std::string::npos) << r.out;
}

}  // namespace
