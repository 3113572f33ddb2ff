// The setup hook's queues and their draining commands, and the portable plugins folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/logging.h"
#include "invoke_by_name.h"
#include "lib/asset_scope.h"
#include "lib/setup_hook.h"
#include "services/portable.h"
#include "test_support.h"

namespace {

using quillory_test::invoke_by_name;
using quillory_test::TempDir;
using quillory_test::write_file;

// Log lines of the current test, cleared in SetUp.
std::vector<std::string> g_lines;
void capture(std::string_view line) { g_lines.emplace_back(line); }

class SetupHook : public ::testing::Test {
protected:
    void SetUp() override {
        // Whatever an earlier test left in the process's queues.
        invoke_by_name("get_pending_open_files");
        invoke_by_name("get_pending_open_projects");
        g_lines.clear();
        quillory_lib::logging::install_for_test(*quillory_lib::logging::parse_filter("quillory=debug"), false, capture);
    }
    // Clears the global asset scope that some tests install.
    void TearDown() override { quillory_lib::set_active_asset_scope(nullptr); }
    TempDir dir;
};

TEST_F(SetupHook, QueuesFilesAndFoldersInOrderAndEachCallTakesThem) {
    std::filesystem::create_directories(dir / "saga");
    std::filesystem::create_directories(dir / "blog");
    write_file(dir / "a.md", "a");
    write_file(dir / "b.md", "b");
    quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = dir / "data"});
    // "-n" changes nothing on a first launch; the image is no file we open.
    quillory_lib::setup_app(std::chrono::steady_clock::now(),
                            {"quillory", "saga", "-n", "a.md", "pic.png", "blog", "-g", "b.md:12:3"}, dir.path());

    // Relative arguments resolve against the folder passed to setup_app, and the two project
    // folders come back in argument order.
    const auto [ok_p, projects] = invoke_by_name("get_pending_open_projects");
    ASSERT_TRUE(ok_p);
    EXPECT_EQ(projects, nlohmann::ordered_json::array({(dir / "saga").string(), (dir / "blog").string()}));
    const auto [ok_f, files] = invoke_by_name("get_pending_open_files");
    ASSERT_TRUE(ok_f);
    // Keys in the record's order.
    EXPECT_EQ(files.dump(), R"([{"path":")" + (dir / "a.md").string() + R"(","line":null,"col":null},{"path":")" +
                                (dir / "b.md").string() + R"(","line":12,"col":3}])");
    // Each call takes the whole queue, so a second call finds it empty.
    for (const char* cmd : {"get_pending_open_files", "get_pending_open_projects"}) {
        EXPECT_EQ(invoke_by_name(cmd).second, nlohmann::ordered_json::array()) << cmd;
    }
    // The phases bracket the hook.
    ASSERT_GE(g_lines.size(), 2u);
    EXPECT_NE(g_lines.front().find("backend.setup.begin"), std::string::npos);
    EXPECT_NE(g_lines.back().find("backend.setup.end"), std::string::npos);
}

TEST_F(SetupHook, PortablePluginsFolderJoinsTheAssetScope) {
    auto scope = std::make_shared<quillory_lib::AssetScope>();
    quillory_lib::set_active_asset_scope(scope);
    // With portable mode on, setup creates data/plugins.
    quillory_lib::services::portable::init_for_test({.enabled = true, .data_root = dir / "data"});
    quillory_lib::setup_app(std::chrono::steady_clock::now(), {"quillory"}, dir.path());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data" / "plugins"));
    write_file(dir / "data" / "plugins" / "p" / "main.js", "x");
    // The folder itself joins the scope, so a file made there after setup still resolves.
    EXPECT_TRUE(scope->resolve((dir / "data" / "plugins" / "p" / "main.js").string()).has_value());
}

TEST_F(SetupHook, PluginsFolderBlockedByAFileOnlyWarns) {
    auto scope = std::make_shared<quillory_lib::AssetScope>();
    quillory_lib::set_active_asset_scope(scope);
    // A plain file stands at the plugins path, so creating the folder fails.
    write_file(dir / "data" / "plugins", "not a folder");
    quillory_lib::services::portable::init_for_test({.enabled = true, .data_root = dir / "data"});
    quillory_lib::setup_app(std::chrono::steady_clock::now(), {"quillory"}, dir.path());
    bool warned = false;
    // The warning must name the blocked path in its plugins_dir field.
    for (const auto& line : g_lines) {
        warned = warned || (line.find("WARN quillory::portable: failed to create portable plugins directory") != std::string::npos &&
                            line.find("plugins_dir=\"" + (dir / "data" / "plugins").string() + "\"") != std::string::npos);
    }
    EXPECT_TRUE(warned);
    // The scope is widened all the same, and start-up goes on to its end.
    EXPECT_EQ(scope->roots(), std::vector<std::filesystem::path>{dir / "data" / "plugins"});
    EXPECT_NE(g_lines.back().find("backend.setup.end"), std::string::npos);
}

}  // namespace
