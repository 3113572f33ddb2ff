// The workspace-file commands called by name through the real command table, with
// camelCase arguments and the managed EncodingState, as the front end calls them.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "framework/dispatcher.h"
#include "lib/commands_table.h"
#include "lib/registry.h"
#include "test_support.h"

namespace {

using namespace quillory_lib;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// Sends the command through forward_invoke as the front end does and waits on a promise. The
// promise is shared so the respond callback's copy keeps it alive wherever that callback runs. The
// reply text is parsed as JSON, and a missing answer after 10 s records a test failure.
std::pair<bool, Json> invoke(std::string cmd, Json args) {
    auto promise = std::make_shared<std::promise<std::pair<bool, Json>>>();
    auto answer = promise->get_future();
    forward_invoke(InvokeRequest{.cmd = std::move(cmd), .args = std::move(args), .window_label = "main",
                                 .respond = [promise](bool ok, std::string json) {
                                     promise->set_value({ok, Json::parse(json)});
                                 }});
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return answer.get();
}

// read_file is called first so the managed state holds a GBK record for zh.md. The rename then has
// to carry that record to the bumped name.
TEST(FileCommandsByName, RenameCarriesTheRecordReadThroughTheSameState) {
    register_managed_states();
    quillory_test::TempDir dir;
    const fs::path fixture = fs::path(__FILE__).parent_path() / "fixtures" / "encodings" / "gbk.in";
    fs::copy_file(fixture, dir / "zh.md");
    quillory_test::write_file(dir / "taken.md", "x");
    quillory_test::write_file(dir / ".hidden", "x");

    EXPECT_TRUE(invoke("read_file", {{"path", (dir / "zh.md").string()}}).first);
    const auto renamed =
        invoke("rename_item", {{"oldPath", (dir / "zh.md").string()}, {"newName", "taken.md"}, {"allowCollisionBump", true}});
    ASSERT_TRUE(renamed.first) << renamed.second;
    // "taken.md" is occupied and allowCollisionBump is set, so the name is numbered to "taken
    // 2.md".
    EXPECT_EQ(renamed.second, (dir / "taken 2.md").string());
    EXPECT_EQ(invoke("get_file_encoding", {{"path", (dir / "taken 2.md").string()}}).second, "GBK");

    // A null showHidden acts as unset, so ".hidden" is left out. The two entries are "taken.md"
    // and "taken 2.md", each with six keys.
    const auto listed = invoke("list_directory", {{"path", dir.path().string()}, {"showHidden", nullptr}});
    ASSERT_TRUE(listed.first);
    ASSERT_EQ(listed.second.size(), 2u);
    for (const auto& e : listed.second) {
        EXPECT_EQ(e.size(), 6u);
        EXPECT_FALSE(e["name"].get<std::string>().starts_with("."));
    }

    // A ".." component is refused before anything is touched, and the error text nests the
    // traversal reason inside "Path not allowed".
    const auto refused = invoke("delete_item", {{"path", (dir / ".." / "x").string()}});
    EXPECT_FALSE(refused.first);
    EXPECT_EQ(refused.second, "Path not allowed: Path traversal not allowed: " + (dir / ".." / "x").string());
}

}  // namespace
