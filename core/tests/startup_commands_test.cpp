// The start-up log and portable-mode commands as the page calls them.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

#include "framework/invoke.h"
#include "framework/logging.h"
#include "lib/commands_table.h"
#include "lib/registry.h"
#include "services/portable.h"

namespace {

using namespace quillory_lib;
using Json = nlohmann::json;

// Keeps the reply text unparsed so tests can check exact key order; value() parses it for content
// checks.
struct Answer {
    bool ok;
    std::string text;  // the reply as sent, key order included
    Json value() const { return Json::parse(text); }
};

// The promise is shared because the respond callback owns a copy and may set it after
// forward_invoke returns. A reply that takes over 10 seconds fails the test.
Answer call(std::string cmd, Json args) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    forward_invoke({.cmd = std::move(cmd), .args = std::move(args), .window_label = "main",
                    .respond = [promise](bool ok, std::string json) { promise->set_value({ok, std::move(json)}); }});
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return answer.get();
}

// g_lines collects every log line passed to capture; the mutex keeps concurrent calls from
// interleaving appends.
std::mutex g_mutex;
std::vector<std::string> g_lines;
void capture(std::string_view line) {
    std::lock_guard l(g_mutex);
    g_lines.emplace_back(line);
}

TEST(StartupCommands, LogStartupPhaseWritesOneFrontendPhase) {
    register_managed_states();
    // The quillory=debug filter lets the startup phase line through to capture.
    logging::install_for_test(*logging::parse_filter("quillory=debug"), false, capture);
    // Cleared after installing so only lines from the calls below are counted.
    g_lines.clear();

    auto a = call("log_startup_phase", {{"name", "frontend.main.mounted"}, {"sinceStartMs", 42}});
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.text, "null");
    ASSERT_EQ(g_lines.size(), 1u);
    // The integer 42 is logged as 42.0.
    EXPECT_NE(g_lines[0].find("quillory::startup: frontend phase phase=\"frontend.main.mounted\" since_start_ms=42.0"),
              std::string::npos)
        << g_lines[0];

    a = call("log_startup_phase", {{"sinceStartMs", 1.5}});
    EXPECT_FALSE(a.ok);
    // The refusal is a JSON string naming both the missing key and the command.
    EXPECT_EQ(a.value(), "invalid args `name` for command `log_startup_phase`: command log_startup_phase missing required key name");
    EXPECT_EQ(g_lines.size(), 1u);  // a refused call logs nothing
}

TEST(StartupCommands, IsPortableModeReportsTheSettledRoot) {
    register_managed_states();
    // Fields are given by position: enabled first, then data_root.
    services::portable::init_for_test({false, "/home/writer/.quillory"});
    auto a = call("is_portable_mode", Json::object());
    EXPECT_TRUE(a.ok);
    // The exact text fixes key order: enabled, then data_root.
    EXPECT_EQ(a.text, R"({"enabled":false,"data_root":"/home/writer/.quillory"})");

    // Paths are bytes here; what is not UTF-8 reaches the page as U+FFFD.
    services::portable::init_for_test({true, "/media/usb/\xff/data"});
    a = call("is_portable_mode", Json::object());
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.value()["enabled"], true);
    // The 0xff byte is replaced by the three bytes of U+FFFD; the rest of the path is unchanged.
    EXPECT_EQ(a.value()["data_root"], "/media/usb/\xEF\xBF\xBD/data");
}

}  // namespace
