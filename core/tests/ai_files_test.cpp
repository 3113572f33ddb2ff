// The project's AI folder through the commands as the front end calls them: session files
// (names, ids, order, bodies kept byte for byte), prompt assets (which files count, their
// ids, a link cycle) and the memory file, in real temporary folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "commands/ai_files.h"
#include "invoke_by_name.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace af = quillory_lib::commands::ai_files;
using Json = nlohmann::ordered_json;
using quillory_test::invoke_by_name;
using quillory_test::read_file;
using quillory_test::TempDir;
using quillory_test::write_file;

// Session files live in .quillory/ai/sessions under the project; the tests read and plant files
// there directly to check the commands against the disk.
fs::path sessions_dir(const TempDir& project) { return project.path() / ".quillory" / "ai" / "sessions"; }

// Sets access and modification time (times[0] and times[1]) to whole seconds; flag 0 follows a
// symbolic link, so a link path changes its target's times.
void set_mtime(const fs::path& p, time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

// Keeps the listing's order, so a whole ordering can be compared as one vector; get<std::string>
// throws if an item's id is not a string.
std::vector<std::string> ids_of(const Json& list) {
    std::vector<std::string> ids;
    for (const auto& item : list) ids.push_back(item["id"].get<std::string>());
    return ids;
}

// The length is counted in bytes: 32 three-byte characters make 96 bytes and pass the length check
// but fail on characters, while 33 make 99 bytes and fail on length first.
TEST(AiFiles, SessionIdRule) {
    const std::string three_byte = "中";
    std::string ids32, ids33;
    for (int i = 0; i < 32; ++i) ids32 += three_byte;
    ids33 = ids32 + three_byte;
    struct Case {
        std::string id;
        std::string error;  // empty: accepted
    };
    // Exactly 96 bytes is the upper bound; the empty id fails on length, and "..", a slash or a
    // space fail on characters.
    const std::vector<Case> cases = {
        {std::string(96, 'a'), ""},
        {"x_1-Y", ""},
        {std::string(97, 'a'), "AI session id must be 1..=96 chars: " + std::string(97, 'a')},
        {"", "AI session id must be 1..=96 chars: "},
        {ids32, "AI session id contains illegal characters: " + ids32},
        {ids33, "AI session id must be 1..=96 chars: " + ids33},
        {"a/b", "AI session id contains illegal characters: a/b"},
        {"a b", "AI session id contains illegal characters: a b"},
        {"..", "AI session id contains illegal characters: .."},
    };
    // to_string puts "Invalid input: " before the rule's own text, so each case stores only the
    // part after it.
    for (const auto& c : cases) {
        const auto result = af::validate_ai_session_id(c.id);
        if (c.error.empty()) {
            EXPECT_TRUE(result) << c.id;
        } else {
            ASSERT_FALSE(result) << c.id;
            EXPECT_EQ(result.error().to_string(), "Invalid input: " + c.error);
        }
    }
}

TEST(AiFiles, WriteReadDeleteThroughCommands) {
    TempDir project;
    const std::string dir = project.path().string();
    // Nothing exists yet: an empty listing, a null read, a silent delete.
    for (const char* kind : {"talk", "agent"}) {
        auto [ok, list] = invoke_by_name("list_ai_sessions", {{"projectDir", dir}, {"kind", kind}});
        ASSERT_TRUE(ok) << list;
        EXPECT_EQ(list, Json::array());
    }
    // A missing session reads as success with a null answer, not as an error.
    auto [read_ok, missing] = invoke_by_name("read_ai_session", {{"projectDir", dir}, {"kind", "talk"}, {"id", "abc"}});
    ASSERT_TRUE(read_ok);
    EXPECT_TRUE(missing.is_null());
    EXPECT_TRUE(invoke_by_name("delete_ai_session", {{"projectDir", dir}, {"kind", "talk"}, {"id", "abc"}}).first);

    // Any JSON value is stored exactly as sent, in a folder made on demand.
    for (const std::string body : {R"([1,  2 ,3])", R"("just a string")", "{\n  \"b\": 1,\"a\" : [ ]\n}\n"}) {
        // Odd spacing, a bare string and a trailing newline all come back unchanged, so the
        // command checks the JSON but writes the caller's text, not a re-serialized copy; each
        // pass overwrites the same file.
        auto [ok, answer] = invoke_by_name("write_ai_session",
                                           {{"projectDir", dir}, {"kind", "agent"}, {"id", "s-1"}, {"bodyJson", body}});
        ASSERT_TRUE(ok) << answer;
        EXPECT_TRUE(answer.is_null());
        EXPECT_EQ(read_file(sessions_dir(project) / "agent-s-1.json"), body);
        auto [got_ok, got] = invoke_by_name("read_ai_session", {{"projectDir", dir}, {"kind", "agent"}, {"id", "s-1"}});
        ASSERT_TRUE(got_ok);
        // The read answer is the file text as one JSON string, not the parsed value.
        EXPECT_EQ(got, Json(body));
    }
    // Only one entry is expected, so the unspecified order of directory_iterator cannot affect the
    // comparison.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(sessions_dir(project))) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"agent-s-1.json"});  // no temporary file left

    // The talk kind does not see the agent's file.
    auto [talk_ok, talk] = invoke_by_name("read_ai_session", {{"projectDir", dir}, {"kind", "talk"}, {"id", "s-1"}});
    // The file name starts with the kind, so talk looks for talk-s-1.json and finds nothing.
    EXPECT_TRUE(talk_ok && talk.is_null());

    EXPECT_TRUE(invoke_by_name("delete_ai_session", {{"projectDir", dir}, {"kind", "agent"}, {"id", "s-1"}}).first);
    EXPECT_FALSE(fs::exists(sessions_dir(project) / "agent-s-1.json"));

    // A folder in the place of a session file is not removed.
    fs::create_directories(sessions_dir(project) / "talk-dir.json");
    // Kind "talk" and id "dir" map to talk-dir.json; deleting a folder there is refused with an IO
    // error.
    auto [del_ok, del_err] = invoke_by_name("delete_ai_session", {{"projectDir", dir}, {"kind", "talk"}, {"id", "dir"}});
    EXPECT_FALSE(del_ok);
    EXPECT_TRUE(del_err.get<std::string>().starts_with("IO error: ")) << del_err;
    EXPECT_TRUE(fs::is_directory(sessions_dir(project) / "talk-dir.json"));
}

// The checks run in a fixed order: the body JSON is parsed first (a bad id with a bad body still
// reports the JSON), then the id, then the project folder.
TEST(AiFiles, ErrorsAndTheirOrder) {
    TempDir project;
    const std::string dir = project.path().string();
    struct Case {
        const char* command;
        Json args;
        std::string error;
    };
    // Text matching uses starts_with because the parser's detail follows the prefix; tabs,
    // newlines and the ideographic space U+3000 all count as a blank project folder.
    const std::vector<Case> cases = {
        {"write_ai_session", {{"projectDir", dir}, {"kind", "talk"}, {"id", "a"}, {"bodyJson", "{"}}, "Invalid input: Invalid AI session JSON: "},
        {"write_ai_session", {{"projectDir", dir}, {"kind", "talk"}, {"id", "a"}, {"bodyJson", "{} word"}}, "Invalid input: Invalid AI session JSON: "},
        {"write_ai_session", {{"projectDir", dir}, {"kind", "talk"}, {"id", "a/b"}, {"bodyJson", "{"}}, "Invalid input: Invalid AI session JSON: "},
        {"write_ai_session", {{"projectDir", "  "}, {"kind", "talk"}, {"id", "a b"}, {"bodyJson", "{}"}}, "Invalid input: AI session id contains illegal characters: a b"},
        {"read_ai_session", {{"projectDir", "   "}, {"kind", "talk"}, {"id", std::string(97, 'x')}}, "Invalid input: AI session id must be 1..=96 chars: " + std::string(97, 'x')},
        {"read_ai_session", {{"projectDir", "   "}, {"kind", "talk"}, {"id", "ok"}}, "Invalid input: project_dir is required"},
        {"delete_ai_session", {{"projectDir", ""}, {"kind", "agent"}, {"id", "ok"}}, "Invalid input: project_dir is required"},
        {"list_ai_sessions", {{"projectDir", "\t \n"}, {"kind", "agent"}}, "Invalid input: project_dir is required"},
        {"list_ai_prompt_assets", {{"projectDir", "   "}}, "Invalid input: project_dir is required"},
        {"write_ai_memory", {{"projectDir", "\u3000"}, {"body", "x"}}, "Invalid input: project_dir is required"},
    };
    for (const auto& c : cases) {
        auto [ok, answer] = invoke_by_name(c.command, c.args);
        ASSERT_FALSE(ok) << c.command << " " << c.args;
        EXPECT_TRUE(answer.get<std::string>().starts_with(c.error)) << c.command << ": " << answer;
    }
    // None of the failing calls created the AI folder.
    EXPECT_FALSE(fs::exists(project.path() / ".quillory"));

    // The kind takes its two names and nothing else.
    EXPECT_TRUE(invoke_by_name("list_ai_sessions", {{"projectDir", dir}, {"kind", "agent"}}).first);
    // Kind names are case-sensitive and must be strings: "Talk" and the number 3 are refused.
    EXPECT_FALSE(invoke_by_name("list_ai_sessions", {{"projectDir", dir}, {"kind", "Talk"}}).first);
    EXPECT_FALSE(invoke_by_name("list_ai_sessions", {{"projectDir", dir}, {"kind", 3}}).first);
    // A unit variant is a string only: the one-key object form some readers take for an
    // enumeration is refused too.
    const std::vector<std::pair<Json, std::string>> refused_kinds = {
        {Json{{"talk", nullptr}}, "map"},
        {Json{{"agent", Json::object()}}, "map"},
        {Json::object(), "map"},
        {Json::array({"talk"}), "sequence"},
    };
    // The error text names the rejected JSON form: objects as "map", arrays as "sequence".
    for (const auto& [kind, form] : refused_kinds) {
        auto [kind_ok, kind_err] = invoke_by_name("list_ai_sessions", {{"projectDir", dir}, {"kind", kind}});
        EXPECT_FALSE(kind_ok) << kind;
        EXPECT_EQ(kind_err, "invalid args `kind` for command `list_ai_sessions`: invalid type: " + form +
                                ", expected unit variant")
            << kind;
    }

    // Spaces around an otherwise usable folder are kept.
    const std::string spaced = dir + "/proj  ";
    ASSERT_TRUE(invoke_by_name("write_ai_memory", {{"projectDir", spaced}, {"body", "m"}}).first);
    EXPECT_EQ(read_file(fs::path(spaced) / ".quillory" / "ai" / "memory.md"), "m");
}

// Skipped here: an empty id, an id with a space, a capital kind, an upper-case extension, the
// other kind, an extra suffix and a folder with a good name.
TEST(AiFiles, ListingKeepsOnlyWellNamedFilesNewestFirst) {
    TempDir project;
    const fs::path sessions = sessions_dir(project);
    fs::create_directories(sessions);
    for (const char* skipped : {"talk-.json", "talk-a b.json", "Talk-x.json", "talk-x.JSON", "agent-x.json", "talk-x.json.bak"})
        write_file(sessions / skipped, "{}");
    fs::create_directories(sessions / "talk-folder.json");
    for (const char* name : {"talk-c.json", "talk-b.json", "talk-a.json", "talk-z.json", "talk-x_1-Y.json"})
        write_file(sessions / name, "{}");
    set_mtime(sessions / "talk-c.json", 9);
    set_mtime(sessions / "talk-b.json", 5);
    set_mtime(sessions / "talk-a.json", 5);
    set_mtime(sessions / "talk-x_1-Y.json", 7);
    set_mtime(sessions / "talk-z.json", -10);  // before 1970: no time
    // The link takes its time from the target, so "link" also reads 9 s; c's time is set again
    // after the link is made.
    fs::create_symlink(sessions / "talk-c.json", sessions / "talk-link.json");
    set_mtime(sessions / "talk-c.json", 9);

    auto [ok, list] = invoke_by_name("list_ai_sessions", {{"projectDir", project.path().string()}, {"kind", "talk"}});
    ASSERT_TRUE(ok) << list;
    // Newest first, ties by id: c and link at 9 s (c sorts first), x_1-Y at 7, then a and b tied
    // at 5, then z, whose time before 1970 sorts last.
    EXPECT_EQ(ids_of(list), (std::vector<std::string>{"c", "link", "x_1-Y", "a", "b", "z"}));
    // updatedAt is in milliseconds: 9 s becomes 9000.
    EXPECT_EQ(list[0], Json({{"id", "c"}, {"kind", "talk"}, {"path", (sessions / "talk-c.json").string()}, {"updatedAt", 9000}}));
    // Index 5 is z, the file with the time before 1970.
    EXPECT_TRUE(list[5]["updatedAt"].is_null());
}

// An empty project lists two empty arrays and a null memory rather than failing.
TEST(AiFiles, PromptAssetsAndMemory) {
    TempDir project;
    const std::string dir = project.path().string();
    const fs::path ai = project.path() / ".quillory" / "ai";

    auto [empty_ok, empty] = invoke_by_name("list_ai_prompt_assets", {{"projectDir", dir}});
    ASSERT_TRUE(empty_ok);
    EXPECT_EQ(empty, Json({{"commands", Json::array()}, {"skills", Json::array()}, {"memory", nullptr}}));

    // Only lower-case ".md" files that are not hidden, not inside a hidden folder and valid UTF-8
    // are listed; notes.MD, notes.txt, bad.md and the dotted entries are left out.
    write_file(ai / "commands" / "b.md", "B");
    write_file(ai / "commands" / "a" / "z.md", "Z");
    write_file(ai / "commands" / "a.md", "A");
    write_file(ai / "skills" / "voice" / "dialogue.md", "Say it.\n");
    write_file(ai / "skills" / ".drafts" / "x.md", "hidden folder");
    write_file(ai / "skills" / ".hidden.md", "hidden");
    write_file(ai / "skills" / "notes.MD", "upper case");
    write_file(ai / "skills" / "notes.txt", "not markdown");
    write_file(ai / "skills" / "bad.md", std::string("\xff\xfe", 2));
    write_file(ai / "skills" / "a.b.md", "dots");
    // A link back up the tree is entered at most once, so the walk ends.
    fs::create_symlink(ai / "skills", ai / "skills" / "voice" / "loop");
    fs::create_symlink("..", ai / "commands" / "a" / "up");

    // An empty memory file still counts: memory is an asset with content "", not null.
    ASSERT_TRUE(invoke_by_name("write_ai_memory", {{"projectDir", dir}, {"body", ""}}).first);
    EXPECT_EQ(read_file(ai / "memory.md"), "");

    auto [ok, assets] = invoke_by_name("list_ai_prompt_assets", {{"projectDir", dir}});
    ASSERT_TRUE(ok) << assets;
    // Ids are paths under the AI folder with forward slashes, sorted bytewise: "commands/a.md"
    // comes before "commands/a/z.md" because '.' sorts before '/'.
    EXPECT_EQ(ids_of(assets["commands"]), (std::vector<std::string>{"commands/a.md", "commands/a/z.md", "commands/b.md"}));
    EXPECT_EQ(ids_of(assets["skills"]), (std::vector<std::string>{"skills/a.b.md", "skills/voice/dialogue.md"}));
    EXPECT_EQ(assets["skills"][1], Json({{"id", "skills/voice/dialogue.md"},
                                         {"kind", "skill"},
                                         {"path", (ai / "skills" / "voice" / "dialogue.md").string()},
                                         {"name", "dialogue"},
                                         {"content", "Say it.\n"}}));
    // The name drops only the final ".md", so "a.b.md" is named "a.b".
    EXPECT_EQ(assets["skills"][0]["name"], "a.b");
    EXPECT_EQ(assets["commands"][0]["kind"], "command");
    EXPECT_EQ(assets["memory"], Json({{"id", "memory.md"}, {"kind", "memory"}, {"path", (ai / "memory.md").string()},
                                      {"name", "memory"}, {"content", ""}}));

    // The memory body is written as given, CR LF included.
    ASSERT_TRUE(invoke_by_name("write_ai_memory", {{"projectDir", dir}, {"body", "Line 1\r\nLine 2"}}).first);
    EXPECT_EQ(read_file(ai / "memory.md"), "Line 1\r\nLine 2");
    // An unreadable memory file reads as none.
    fs::remove(ai / "memory.md");
    // A folder named memory.md cannot be read as a file, and the listing still succeeds with
    // memory null.
    fs::create_directories(ai / "memory.md");
    auto [dir_ok, with_dir] = invoke_by_name("list_ai_prompt_assets", {{"projectDir", dir}});
    ASSERT_TRUE(dir_ok);
    EXPECT_TRUE(with_dir["memory"].is_null());
}

}  // namespace
