// The publishing channels in settings.json through the commands: secrets live in the
// credential store only, the file keeps the rest, and a save that cannot complete
// leaves both as they were.
#include <gtest/gtest.h>

#include <memory>

#include "invoke_by_name.h"
#include "services/credential_store/credential_store.h"
#include "services/portable.h"
#include "test_support.h"

namespace {

namespace cs = quillory_lib::services::credential_store;
using nlohmann::json;
using quillory_test::invoke_by_name;
using quillory_test::read_file;
using quillory_test::TempDir;
using quillory_test::write_file;

// SetUp points the data root at the temp folder's "data" subfolder and installs the fixture's
// in-memory credential store globally. TearDown installs nullptr so that no later test sees this
// store. dir is constructed before SetUp runs, so its path is ready there.
class PublishChannels : public ::testing::Test {
protected:
    void SetUp() override {
        quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = dir.path() / "data"});
        cs::install_credential_store(memory);
    }
    void TearDown() override { cs::install_credential_store(nullptr); }

    std::filesystem::path settings() const { return dir.path() / "data" / "settings.json"; }
    // Credentials are keyed by service "publish", channel id, 0 and field name; absence comes back
    // as nullopt rather than an empty string.
    std::optional<std::string> stored(const char* id, const char* field) const {
        auto entries = memory->entries();
        auto it = entries.find(cs::CredentialKey{"publish", id, 0, field});
        if (it == entries.end()) return std::nullopt;
        return it->second;
    }

    TempDir dir;
    // The same store object is held here and installed globally, so the test reads exactly what
    // the commands wrote.
    std::shared_ptr<cs::MemoryCredentialStore> memory = std::make_shared<cs::MemoryCredentialStore>();
};

// Four channels, one per platform, each with one secret field: api_key, app_password, access_token
// and token. The keys are deliberately in mixed order.
const json kChannels = {{"channels",
                         {{{"platform", "ghost"}, {"api_key", "id:ab"}, {"id", "g1"}, {"admin_url", "https://g.example"}, {"name", "Blog"}},
                          {{"id", "w1"}, {"name", "WP"}, {"platform", "wordpress_self_hosted"}, {"site_url", "https://w.example"},
                           {"username", "ed"}, {"app_password", "abcd efgh"}},
                          {{"id", "c1"}, {"name", "Com"}, {"platform", "wordpress_com"}, {"site_id_or_domain", "123"}, {"access_token", "TOK"}},
                          {{"id", "m1"}, {"name", "Med"}, {"platform", "medium"}, {"token", "MED"}}}}};

TEST_F(PublishChannels, SecretsGoToTheStoreAndComeBackInTheStandardOrder) {
    // With no settings file yet, the command answers an empty channel list, not an error.
    auto [empty_ok, empty] = invoke_by_name("get_publish_settings");
    ASSERT_TRUE(empty_ok);
    EXPECT_EQ(empty.dump(), R"({"channels":[]})");

    auto [ok, answer] = invoke_by_name("set_publish_settings", {{"settings", kChannels}});
    ASSERT_TRUE(ok) << answer;
    EXPECT_TRUE(answer.is_null());
    const std::string file = read_file(settings());
    // None of the four secrets may appear anywhere in settings.json after the save.
    for (const char* secret : {"id:ab", "abcd efgh", "TOK", "MED"}) EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    EXPECT_EQ(stored("g1", "api_key"), "id:ab");
    EXPECT_EQ(stored("w1", "app_password"), "abcd efgh");
    EXPECT_EQ(stored("c1", "access_token"), "TOK");
    EXPECT_EQ(stored("m1", "token"), "MED");

    auto [got_ok, got] = invoke_by_name("get_publish_settings");
    ASSERT_TRUE(got_ok);
    // The answer is rebuilt in a fixed order: id, name, platform, the platform's own fields, then
    // the secret last, whatever order the input used.
    EXPECT_EQ(got["channels"][0].dump(),
              R"({"id":"g1","name":"Blog","platform":"ghost","admin_url":"https://g.example","api_key":"id:ab"})");
    EXPECT_EQ(got["channels"][3].dump(), R"({"id":"m1","name":"Med","platform":"medium","token":"MED"})");

    // Renaming keeps the secret; an empty list removes every channel and its secrets.
    json renamed = kChannels;
    renamed["channels"][3]["name"] = "Medium";
    ASSERT_TRUE(invoke_by_name("set_publish_settings", {{"settings", renamed}}).first);
    EXPECT_EQ(stored("m1", "token"), "MED");
    ASSERT_TRUE(invoke_by_name("set_publish_settings", {{"settings", {{"channels", json::array()}}}}).first);
    // Saving an empty list also deletes every stored secret, so the store ends up empty.
    EXPECT_TRUE(memory->entries().empty());
    EXPECT_EQ(invoke_by_name("get_publish_settings").second.dump(), R"({"channels":[]})");
}

TEST_F(PublishChannels, ASaveThatCannotCompleteChangesNothing) {
    ASSERT_TRUE(invoke_by_name("set_publish_settings", {{"settings", kChannels}}).first);
    const std::string before = read_file(settings());

    // The store cannot be reached: the save fails, the file and the stored secret stay.
    memory->fail_with("no Secret Service");
    json changed = kChannels;
    changed["channels"][3]["token"] = "NEW";
    auto [ok, answer] = invoke_by_name("set_publish_settings", {{"settings", changed}});
    EXPECT_FALSE(ok);
    EXPECT_NE(answer.get<std::string>().find("no Secret Service"), std::string::npos) << answer;
    memory->fail_with(std::nullopt);
    EXPECT_EQ(read_file(settings()), before);
    EXPECT_EQ(stored("m1", "token"), "MED");

    // A file that does not parse is never replaced.
    write_file(settings(), "{ not json");
    auto [bad_ok, bad] = invoke_by_name("set_publish_settings", {{"settings", kChannels}});
    EXPECT_FALSE(bad_ok);
    // The parse failure is reported with a "JSON error: " prefix, and the unparsable file is left
    // byte for byte.
    EXPECT_TRUE(bad.get<std::string>().starts_with("JSON error: ")) << bad;
    EXPECT_EQ(read_file(settings()), "{ not json");
    // Reading the settings still succeeds on a broken file and answers an empty list.
    EXPECT_EQ(invoke_by_name("get_publish_settings").second.dump(), R"({"channels":[]})");
}

TEST_F(PublishChannels, SecretsWrittenInTheClearAreUsedAndMovedAtTheNextSave) {
    // The channels sit under a top-level "publish" object with the token in clear text. Reading
    // returns that token, and saving the answer moves it into the store and removes it from the
    // file.
    write_file(settings(), R"({"publish":{"channels":[{"id":"m1","name":"Med","platform":"medium","token":"OLD"}]}})");
    auto [ok, got] = invoke_by_name("get_publish_settings");
    ASSERT_TRUE(ok);
    EXPECT_EQ(got["channels"][0]["token"], "OLD");
    ASSERT_TRUE(invoke_by_name("set_publish_settings", {{"settings", got}}).first);
    EXPECT_EQ(read_file(settings()).find("OLD"), std::string::npos);
    EXPECT_EQ(stored("m1", "token"), "OLD");
}

TEST_F(PublishChannels, MalformedChannelsAreRefusedWithTheReadersMessage) {
    // Each case pairs a channel with the exact reader message that must follow the "invalid args"
    // prefix: a missing platform tag, and a Ghost channel missing its secret.
    const std::vector<std::pair<json, std::string>> cases = {
        {{{"id", "a"}, {"name", "n"}, {"token", "t"}}, "missing field `platform`"},
        {{{"id", "a"}, {"name", "n"}, {"platform", "ghost"}, {"admin_url", "u"}}, "missing field `api_key`"},
    };
    for (const auto& [channel, message] : cases) {
        auto [ok, answer] = invoke_by_name("set_publish_settings", {{"settings", {{"channels", {channel}}}}});
        EXPECT_FALSE(ok);
        EXPECT_EQ(answer.get<std::string>(), "invalid args `settings` for command `set_publish_settings`: " + message);
    }
    auto [ok, answer] = invoke_by_name("set_publish_settings", {{"settings", {{"channels", {{{"id", "a"}, {"name", "n"}, {"platform", "blogger"}}}}}}});
    EXPECT_FALSE(ok);
    EXPECT_TRUE(answer.get<std::string>().starts_with(
        "invalid args `settings` for command `set_publish_settings`: unknown variant `blogger`"))
        << answer;
    // None of the refused saves may create settings.json at all.
    EXPECT_FALSE(std::filesystem::exists(settings()));
}

}  // namespace
