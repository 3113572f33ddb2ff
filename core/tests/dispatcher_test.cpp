// The dispatcher: name matching, argument extraction texts, managed states, the reply
// convention, one answer per call and the order of asynchronous answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <set>

#include "framework/dispatcher.h"
#include "framework/runtime.h"
#include "lib/commands_table.h"
#include "lib/registry.h"
#include "test_support.h"

namespace {

using namespace quillory_lib;
using namespace quillory_lib::dispatch;
using Json = nlohmann::json;

// One reply as received: the success flag and the raw JSON text, parsed only when a test compares
// values.
struct Answer {
    bool ok = false;
    std::string json;
    Json value() const { return Json::parse(json); }
};

// The counter is shared with the respond callback and counts every answer, so a test can prove
// that a command answered exactly once. matched records whether the name was recognised.
struct Call {
    std::future<Answer> answer;
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    bool matched = false;
};

Call send(const std::vector<CommandEntry>* table, std::string cmd, Json args, std::string label = "main") {
    Call call;
    // The promise is shared with the callback because respond may run on a worker after send has
    // returned.
    auto promise = std::make_shared<std::promise<Answer>>();
    call.answer = promise->get_future();
    InvokeRequest req{.cmd = std::move(cmd), .args = std::move(args), .window_label = std::move(label),
                      .respond = [promise, count = call.count](bool ok, std::string json) {
                          // Only the first answer fulfils the promise. Later answers just raise
                          // the count, so a second answer shows up in the count instead of failing
                          // in set_value.
                          if (count->fetch_add(1) == 0) promise->set_value({ok, std::move(json)});
                      }};
    // With a table, the call goes through dispatch_command, which reports whether the name
    // matched. Without one it goes to forward_invoke, which also answers unknown names itself, so
    // matched is simply set to true.
    if (table) {
        call.matched = dispatch_command(*table, req);
    } else {
        call.matched = true;
        forward_invoke(std::move(req));
    }
    return call;
}

Answer wait(Call& call) {
    // Records a failure if no answer arrives within ten seconds.
    EXPECT_EQ(call.answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return call.answer.get();
}

// Through the real table and forward_invoke, as the shell calls it.
Answer invoke(std::string cmd, Json args, std::string label = "main") {
    auto call = send(nullptr, std::move(cmd), std::move(args), std::move(label));
    return wait(call);
}

TEST(Dispatcher, ArgumentCasesOfTheRealTable) {
    // The real table needs its managed states registered before a command that uses them is
    // dispatched.
    register_managed_states();
    struct Case {
        std::string cmd;
        Json args;
        std::string error;
    };
    // Wire keys are camelCase, so file_id does not count as fileId. Extraction errors name the
    // wire key and the command. A negative number for a u32 and a wrong JSON type are reported
    // with the expected type. A bytes payload is refused for keyed arguments. Names match exactly,
    // so a trailing space, different case, a prefix or a plugin-style name each answer not found.
    const std::vector<Case> cases = {
        {"read_file", Json::object(), "invalid args `path` for command `read_file`: command read_file missing required key path"},
        {"rope_close", {{"file_id", "f1"}},
         "invalid args `fileId` for command `rope_close`: command rope_close missing required key fileId"},
        {"list_directory", {{"path", 5}},
         "invalid args `path` for command `list_directory`: invalid type: integer `5`, expected a string"},
        {"list_directory", {{"path", "/tmp"}, {"showHidden", "yes"}},
         "invalid args `showHidden` for command `list_directory`: invalid type: string \"yes\", expected a boolean"},
        {"set_plugin_document_state", {{"content", ""}, {"selectionFrom", -1}, {"selectionTo", 0}, {"wordCount", 0}},
         "invalid args `selectionFrom` for command `set_plugin_document_state`: invalid value: integer `-1`, expected u32"},
        // The first failing parameter ends the extraction.
        {"export_project", {{"inputFiles", "a.md"}},
         "invalid args `inputFiles` for command `export_project`: invalid type: string \"a.md\", expected a sequence"},
        {"read_image_bytes", Json::binary({1, 2}),
         "invalid args `path` for command `read_image_bytes`: command read_image_bytes expected a value for key path but "
         "the IPC call used a bytes payload"},
        {"set_window_appearance", {{"dark", true}}, "current webview is not a WebviewWindow"},
        {"read_file ", {{"path", "/x"}}, "Command read_file  not found"},
        {"READ_FILE", {{"path", "/x"}}, "Command READ_FILE not found"},
        {"read", {{"path", "/x"}}, "Command read not found"},
        {"plugin:window|close", Json::object(), "Command plugin:window|close not found"},
    };
    for (const auto& c : cases) {
        // Only set_window_appearance is sent with an empty label, which yields its WebviewWindow
        // error; every other case uses main.
        const std::string label = c.cmd == "set_window_appearance" ? "" : "main";
        const Answer a = invoke(c.cmd, c.args, label);
        EXPECT_FALSE(a.ok) << c.cmd;
        // Errors arrive as one JSON string, so the parsed reply is compared with the expected
        // text.
        EXPECT_EQ(a.value(), Json(c.error)) << c.cmd << " " << c.args.dump();
    }
}

TEST(Dispatcher, EveryUnbuiltCommandAnswersNotImplementedOnce) {
    register_managed_states();
    // The rows without wire arguments get past extraction with an empty object.
    for (const auto& entry : command_table()) {
        // Built commands are skipped, and of the rest only those whose description lists no
        // arguments are sent, because an empty object passes their extraction.
        if (entry.built) continue;
        quillory_lib::models::typed::NamedTypeRegistry types;
        if (!entry.describe(types).arguments.empty()) continue;
        auto call = send(nullptr, entry.name, Json::object());
        const Answer a = wait(call);
        EXPECT_FALSE(a.ok) << entry.name;
        EXPECT_EQ(a.value(), Json("Not implemented yet: " + entry.name));
        // Each stub answers exactly once, with the not-implemented text naming it.
        EXPECT_EQ(call.count->load(), 1) << entry.name;
    }
    // A stub reads its arguments first, like the command that will replace it; an
    // optional argument sent as null is absent.
    std::vector<CommandEntry> stub;
    // The stub declares a required string and an optional bool; show_hidden is read from the wire
    // key showHidden, as the arguments below use.
    stub.push_back(not_built<AppResult<std::string>(std::string, std::optional<bool>)>("stub", Kind::Async,
                                                                                        {"path", "show_hidden"}));
    // Both a null and a missing showHidden must pass extraction and reach the not-implemented
    // answer.
    for (const Json& args : {Json{{"path", "/tmp"}, {"showHidden", nullptr}}, Json{{"path", "/tmp"}}}) {
        auto call = send(&stub, "stub", args);
        EXPECT_EQ(wait(call).value(), "Not implemented yet: stub");
    }
    // Without path, extraction fails first, so the stub reports the missing key instead of not
    // implemented.
    auto bad = send(&stub, "stub", Json::object());
    EXPECT_EQ(wait(bad).value(), "invalid args `path` for command `stub`: command stub missing required key path");
}

struct ProbeState {
    // The value the state command reads; the answer 7 for a null add comes straight from it.
    int value = 7;
};
// Never passed to manage, so a command that needs it fails at state extraction.
struct UnmanagedState {};

AppResult<void> probe_nothing() { return {}; }
AppResult<std::string> probe_error(const std::string& text) { return std::unexpected(AppError::other(text)); }
AppResult<std::string> probe_not_found(const std::string& path) { return std::unexpected(AppError::file_not_found(path)); }
AppResult<std::optional<std::string>> probe_absent() { return std::nullopt; }
std::vector<uint8_t> probe_bytes() { return {0, 255}; }
// Adds the optional argument to the managed value: 7 + 3 answers 10, and a null add answers 7.
int probe_state(ProbeState& s, std::optional<uint32_t> add) { return s.value + static_cast<int>(add.value_or(0)); }
AppResult<void> probe_unmanaged(const std::string&, UnmanagedState&) { return {}; }
AppResult<void> probe_throws() { throw std::runtime_error("boom"); }
// Returns the label the call was sent with, quillory-17 in ReplyConvention.
std::string probe_window(CallingWindow w) { return w.label; }
// True only when the handle passed in is the one app_handle() returns.
bool probe_handle(AppHandle* handle) { return handle == app_handle(); }

// Set by the ordering test before slow is dispatched; slow blocks on it until the test counts it
// down.
std::latch* g_release = nullptr;
std::string slow() {
    g_release->wait();
    return "slow";
}
std::string fast() { return "fast"; }
std::string inline_now() { return "inline"; }

const std::vector<CommandEntry>& probe_table() {
    // Built once on first use and shared by every test that dispatches the probes. Each row's Kind
    // decides whether it answers during dispatch or later from a worker.
    static const std::vector<CommandEntry> t = [] {
        std::vector<CommandEntry> v;
        v.push_back(command("nothing", Kind::Async, {}, &probe_nothing));
        v.push_back(command("error", Kind::Async, {"text"}, &probe_error));
        v.push_back(command("not_found", Kind::Sync, {"path"}, &probe_not_found));
        v.push_back(command("absent", Kind::Async, {}, &probe_absent));
        v.push_back(command("bytes", Kind::Sync, {}, &probe_bytes));
        v.push_back(command("state", Kind::Sync, {"add"}, &probe_state));
        v.push_back(command("unmanaged", Kind::Async, {"file_id"}, &probe_unmanaged));
        v.push_back(command("throws", Kind::Async, {}, &probe_throws));
        v.push_back(command("window", Kind::Sync, {}, &probe_window));
        v.push_back(command("handle", Kind::Async, {}, &probe_handle));
        v.push_back(command("slow", Kind::Async, {}, &slow));
        v.push_back(command("fast", Kind::Async, {}, &fast));
        v.push_back(command("inline_now", Kind::Sync, {}, &inline_now));
        return v;
    }();
    return t;
}

TEST(Dispatcher, ReplyConvention) {
    // ProbeState must be managed before state is dispatched.
    managed_states().manage<ProbeState>();
    const auto* table = &probe_table();
    struct Case {
        std::string cmd;
        Json args;
        bool ok;
        Json value;
    };
    // The text holds a newline, quotes, a backslash, a control byte and non-ASCII characters, so
    // the error must survive JSON escaping unchanged.
    const std::string tricky = "line one\nsaid \"no\" \\ then \x01 — 完";
    // A void result and an absent optional both answer null, and bytes answer as a JSON array of
    // numbers. AppError::other keeps its text unprefixed, while a not-found error gets its prefix.
    // Unknown keys such as unused are ignored. An exception thrown by a command becomes a failed
    // answer naming the command.
    const std::vector<Case> cases = {
        {"nothing", Json::object(), true, nullptr},
        {"absent", Json::object(), true, nullptr},
        {"bytes", Json::object(), true, Json::array({0, 255})},
        {"error", {{"text", tricky}}, false, tricky},
        {"not_found", {{"path", "/no/such file.md"}}, false, "File not found: /no/such file.md"},
        {"state", {{"add", 3}, {"unused", true}}, true, 10},
        {"state", {{"add", nullptr}}, true, 7},
        {"unmanaged", {{"fileId", "x"}}, false,
         "state not managed for field `state` on command `unmanaged`. You must call `.manage()` before using this command"},
        // The state is extracted after the argument, so a missing argument is reported first.
        {"unmanaged", Json::object(), false, "invalid args `fileId` for command `unmanaged`: command unmanaged missing required key fileId"},
        {"throws", Json::object(), false, "command throws failed: boom"},
        {"window", Json::object(), true, "quillory-17"},
        {"handle", Json::object(), true, true},
    };
    for (const auto& c : cases) {
        auto call = send(table, c.cmd, c.args, "quillory-17");
        ASSERT_TRUE(call.matched) << c.cmd;
        const Answer a = wait(call);
        EXPECT_EQ(a.ok, c.ok) << c.cmd;
        EXPECT_EQ(a.value(), c.value) << c.cmd;
        // Each command must answer exactly once, failures included.
        EXPECT_EQ(call.count->load(), 1) << c.cmd;
    }
    // A command that returns nothing answers null itself, not an empty object.
    auto call = send(table, "nothing", Json::object());
    // The raw text is compared here, not the parsed value, so the exact wire form is pinned.
    EXPECT_EQ(wait(call).json, "null");

    // An unknown name is left to the caller, unanswered.
    auto unknown = send(table, "nothing ", Json::object());
    EXPECT_FALSE(unknown.matched);
    EXPECT_EQ(unknown.count->load(), 0);
}

TEST(Dispatcher, AsynchronousAnswersArriveInCompletionOrder) {
    std::latch release(1);
    // Points slow at this test's latch; this must happen before slow is dispatched.
    g_release = &release;
    // Shared with the workers, which may still be leaving the answer when the test ends.
    struct Log {
        std::mutex mutex;
        std::vector<std::string> order;
        std::promise<void> all;
    };
    auto log = std::make_shared<Log>();
    auto snapshot = [&] {
        std::lock_guard lock(log->mutex);
        return log->order;
    };
    auto request = [&](std::string cmd) {
        InvokeRequest req{.cmd = cmd, .args = Json::object(), .window_label = "main",
                          .respond = [log](bool, std::string json) {
                              bool last = false;
                              {
                                  std::lock_guard lock(log->mutex);
                                  log->order.push_back(Json::parse(json).get<std::string>());
                                  // The third answer fulfils all, which the test waits on after
                                  // releasing slow.
                                  last = log->order.size() == 3;
                              }
                              if (last) log->all.set_value();
                          }};
        // Every name sent here is in the probe table, so dispatch must report a match.
        EXPECT_TRUE(dispatch_command(probe_table(), req));
    };
    request("slow");
    request("fast");
    // A synchronous call sent after them answers before dispatch returns.
    request("inline_now");
    auto now = snapshot();
    // inline has already answered, while slow has not because it is still blocked on the latch.
    EXPECT_NE(std::find(now.begin(), now.end(), "inline"), now.end());
    EXPECT_EQ(std::find(now.begin(), now.end(), "slow"), now.end());
    // The fast call completes while the slow one still waits.
    for (int i = 0; i < 500 && snapshot().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(snapshot().size(), 2u);
    // Releasing the latch lets slow finish and brings the count to three.
    release.count_down();
    ASSERT_EQ(log->all.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The fast call may finish before or after the inline one, but always before the slow one.
    const auto order = snapshot();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order.back(), "slow");
    EXPECT_EQ((std::set<std::string>{order[0], order[1]}), (std::set<std::string>{"inline", "fast"}));
}

TEST(Dispatcher, BuiltReadFileThroughTheRealTable) {
    register_managed_states();
    quillory_test::TempDir dir;
    // The file holds curly quotes and a backslash, so after JSON decoding the reply must be
    // exactly the file's text.
    quillory_test::write_file(dir / "a.md", "# Title\n“quoted” \\ text\n");
    Answer a = invoke("read_file", {{"path", (dir / "a.md").string()}});
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.value(), "# Title\n“quoted” \\ text\n");

    const std::string missing = (dir / "missing.md").string();
    a = invoke("read_file", {{"path", missing}});
    EXPECT_FALSE(a.ok);
    // A missing file comes back as a failure carrying the not-found prefix and the path.
    EXPECT_EQ(a.value(), "File not found: " + missing);
}

}  // namespace

namespace {

TEST(Runtime, WorkersRunConcurrentlyAndTheBlockingPoolAnswers) {
    // Two tasks that each wait for the other can only finish on two threads at once.
    // The tasks own what they touch, since they may still run when the test returns.
    auto both = std::make_shared<std::latch>(2);
    auto a = std::make_shared<std::promise<void>>();
    auto b = std::make_shared<std::promise<void>>();
    // Each task blocks in arrive_and_wait until the other arrives, so both promises are fulfilled
    // only if two workers run at once.
    quillory_lib::runtime::spawn([both, a] { both->arrive_and_wait(); a->set_value(); });
    quillory_lib::runtime::spawn([both, b] { both->arrive_and_wait(); b->set_value(); });
    EXPECT_EQ(a->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(b->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // spawn_blocking returns a future that yields the task's value.
    EXPECT_EQ(quillory_lib::runtime::spawn_blocking([] { return std::string("read"); }).get(), "read");
    // A task that throws does not take the pool down.
    quillory_lib::runtime::spawn([] { throw std::runtime_error("task failure"); });
    auto after = std::make_shared<std::promise<int>>();
    // This later task must still run and deliver its value after the throwing one.
    quillory_lib::runtime::spawn([after] { after->set_value(3); });
    EXPECT_EQ(after->get_future().get(), 3);
}

}  // namespace

namespace {

TEST(CommandError, EveryKindReachesThePageAsItsText) {
    // The detail spans several lines with a caret marker, so the text must pass through with its
    // newlines intact.
    const std::string toml_detail =
        "TOML parse error at line 2, column 8\n  |\n2 | name = \n  |        ^\nstring values must be quoted\n";
    // Each kind puts its own prefix before the detail, except other, whose text is passed through
    // as is. io_errno renders the system message followed by the number, here for errno 2.
    const std::vector<std::pair<AppError, std::string>> cases = {
        {AppError::io_errno(2), "IO error: No such file or directory (os error 2)"},
        {AppError::toml_parse(toml_detail), "TOML parse error: " + toml_detail},
        {AppError::toml_serialize("unsupported value"), "TOML serialize error: unsupported value"},
        {AppError::json("expected value at line 1 column 1"), "JSON error: expected value at line 1 column 1"},
        {AppError::file_not_found("/a/\"b\".md"), "File not found: /a/\"b\".md"},
        {AppError::not_a_directory("C:\\notes"), "Not a directory: C:\\notes"},
        {AppError::path_not_allowed("Path traversal not allowed: ../x"), "Path not allowed: Path traversal not allowed: ../x"},
        {AppError::invalid_input("Cannot duplicate a directory"), "Invalid input: Cannot duplicate a directory"},
        {AppError::other("Bad config: missing api_key"), "Bad config: missing api_key"},
    };
    for (const auto& [error, text] : cases) {
        // The rejection value is the text as one JSON string, decoded unchanged.
        const std::string wire = into_invoke_error(error);
        EXPECT_EQ(Json::parse(wire), Json(text)) << wire;
        // A failed unit result gives a false flag and the same wire text as into_invoke_error.
        const auto [ok, reply] = unit_result_into_reply(std::unexpected(error));
        EXPECT_FALSE(ok);
        EXPECT_EQ(reply, wire);
    }
    // A successful unit result answers true with the text null.
    EXPECT_EQ(unit_result_into_reply({}), (std::pair<bool, std::string>{true, "null"}));
}

}  // namespace
