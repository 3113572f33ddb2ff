// settings.json and the credential store: secrets go to the store and a reference to
// the file, come back on loading, move out of files written before, leave the store
// with their host or channel, and survive a store that cannot be reached.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/logging.h"
#include "services/credential_store/credential_store.h"
#include "services/portable.h"
#include "services/settings_secrets.h"
#include "services/settings_store.h"
#include "test_support.h"

namespace fs = std::filesystem;
namespace store = quillory_lib::services::settings_store;
namespace cs = quillory_lib::services::credential_store;
namespace ih = quillory_lib::models::image_host;
namespace pub = quillory_lib::models::publish;
using quillory_lib::models::settings::GlobalSettings;
using quillory_lib::services::settings_secrets::kReference;
using quillory_test::read_file;
using quillory_test::TempDir;
using quillory_test::write_file;

namespace {

// Log lines captured through capture and cleared in SetUp, so tests can check that no secret ever
// reached the log.
std::vector<std::string> g_log;
void capture(std::string_view line) { g_log.emplace_back(line); }

class SettingsSecrets : public ::testing::Test {
protected:
    // Each test installs its own memory store and sends debug-level logging to capture.
    void SetUp() override {
        quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = dir.path() / "data"});
        cs::install_credential_store(memory);
        g_log.clear();
        quillory_lib::logging::install_for_test(*quillory_lib::logging::parse_filter("quillory=debug"), false, capture);
    }
    // Uninstalling the store keeps it from being seen by tests that run later in the process.
    void TearDown() override { cs::install_credential_store(nullptr); }

    fs::path settings_path() const { return dir.path() / "data" / "settings.json"; }
    std::string file() const { return read_file(settings_path()); }
    // Looks up one stored value by section, record id, field and occurrence, and gives nullopt
    // when there is none. The occurrence tells apart records in one section that share an id.
    std::optional<std::string> stored(const char* section, const char* id, const char* field, uint32_t occurrence = 0) {
        auto entries = memory->entries();
        auto it = entries.find(cs::CredentialKey{section, id, occurrence, field});
        if (it == entries.end()) return std::nullopt;
        return it->second;
    }

    TempDir dir;
    // gtest builds a new fixture for each test, so every test starts with an empty store.
    std::shared_ptr<cs::MemoryCredentialStore> memory = std::make_shared<cs::MemoryCredentialStore>();
};

// Three hosts, the third with no secret, and two channels: four secret values in all. They are the
// first host's secret_key, the second host's bearer, and the channels' api_key and app_password.
GlobalSettings with_secrets() {
    GlobalSettings s;
    s.image_hosts.hosts = {
        {"q", "Qiniu", ih::Qiniu{"AK", "qiniu-SECRET", "bucket", "https://cdn"}},
        {"c", "Own", ih::Custom{"https://up.example", "bearer-SECRET"}},
        {"m", "SM.MS", ih::Smms{}},
    };
    s.image_hosts.active_host_id = "q";
    s.publish.channels = {
        {"g", "Ghost", pub::Ghost{"https://ghost.example", "id:ghost-SECRET"}},
        {"w", "WP", pub::WordPressSelfHosted{"https://wp.example", "me", "wp-SECRET"}},
    };
    return s;
}

TEST_F(SettingsSecrets, SecretsGoToTheStoreAndComeBackOnLoading) {
    const GlobalSettings s = with_secrets();
    ASSERT_TRUE(store::save_global_settings(s).has_value());

    const std::string text = file();
    // After the save, the file holds no secret text.
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    // Each moved secret keeps its key in the file, with the quoted reference marker as its value.
    // Plain fields such as access_key and username keep their own values.
    const std::string ref = "\"" + std::string(kReference) + "\"";
    for (const std::string& kept : {"\"secret_key\": " + ref, "\"bearer\": " + ref, "\"api_key\": " + ref,
                                   "\"app_password\": " + ref, std::string("\"access_key\": \"AK\""), std::string("\"username\": \"me\"")})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
    // The third host's optional api_token is unset, so its key is absent rather than holding a
    // reference.
    EXPECT_EQ(text.find("api_token"), std::string::npos) << "an absent optional credential stays out";

    EXPECT_EQ(stored("image_hosts", "q", "secret_key"), "qiniu-SECRET");
    EXPECT_EQ(stored("image_hosts", "c", "bearer"), "bearer-SECRET");
    EXPECT_EQ(stored("publish", "g", "api_key"), "id:ghost-SECRET");
    EXPECT_EQ(stored("publish", "w", "app_password"), "wp-SECRET");
    // Exactly the four values are stored, and nothing for the host that has none.
    EXPECT_EQ(memory->entries().size(), 4u);

    // Loading reads each reference back from the store, so the document equals the one that was
    // saved.
    EXPECT_EQ(store::load_global_settings(), s);
    // Saving what was loaded rewrites nothing and leaves the file as it was.
    ASSERT_TRUE(store::save_global_settings(store::load_global_settings()).has_value());
    EXPECT_EQ(file(), text);
}

TEST_F(SettingsSecrets, PlainTextFromAnOlderFileIsReadAndMovedAtTheNextSave) {
    // A file in the older form, with each secret written as plain text.
    write_file(settings_path(), R"({"image_hosts":{"hosts":[
        {"id":"a","name":"S3","provider":"s3","access_key_id":"k","secret_access_key":"s3-SECRET","bucket":"b","region":"r"},
        {"id":"t","name":"T","provider":"smms","api_token":"smms-SECRET"}]},
      "publish":{"channels":[{"id":"m","name":"M","platform":"medium","token":"medium-SECRET"}]}})");
    // Such a file loads with its plain values as they stand.
    const GlobalSettings loaded = store::load_global_settings();
    ASSERT_EQ(loaded.image_hosts.hosts.size(), 2u);
    EXPECT_EQ(std::get<ih::S3>(loaded.image_hosts.hosts[0].config).secret_access_key, "s3-SECRET");
    EXPECT_EQ(std::get<ih::Smms>(loaded.image_hosts.hosts[1].config).api_token, "smms-SECRET");
    EXPECT_EQ(std::get<pub::Medium>(loaded.publish.channels[0].config).token, "medium-SECRET");
    // Loading alone moves nothing into the store.
    EXPECT_TRUE(memory->entries().empty());

    // The next save, made here through update_global_settings, moves all three values into the
    // store and puts references in the file.
    auto updated = store::update_global_settings([](GlobalSettings& s) { s.view.wrap_file_names = true; });
    ASSERT_TRUE(updated.has_value());
    EXPECT_EQ(file().find("SECRET"), std::string::npos) << file();
    EXPECT_EQ(stored("image_hosts", "a", "secret_access_key"), "s3-SECRET");
    EXPECT_EQ(stored("image_hosts", "t", "api_token"), "smms-SECRET");
    EXPECT_EQ(stored("publish", "m", "token"), "medium-SECRET");
    // The value the update returns is the document as saved, secrets included.
    EXPECT_EQ(store::load_global_settings(), *updated);
}

TEST_F(SettingsSecrets, RemovedRecordsAndClearedOptionalsLeaveTheStore) {
    ASSERT_TRUE(store::save_global_settings(with_secrets()).has_value());
    GlobalSettings s = store::load_global_settings();
    s.image_hosts.hosts.erase(s.image_hosts.hosts.begin());           // Qiniu removed
    // After the erase, hosts[0] is the custom host "c".
    std::get<ih::Custom>(s.image_hosts.hosts[0].config).bearer.reset();  // bearer cleared
    s.publish.channels.pop_back();                                     // WordPress removed
    // After pop_back, channels[0] is "g", whose required api_key is emptied rather than removed.
    std::get<pub::Ghost>(s.publish.channels[0].config).api_key = "";   // required one emptied
    ASSERT_TRUE(store::save_global_settings(s).has_value());

    // All four entries are gone. Removed records take their secrets with them, a cleared optional
    // deletes its entry, and so does an emptied required value.
    EXPECT_TRUE(memory->entries().empty());
    // The cleared optional drops its key from the file entirely.
    EXPECT_EQ(file().find("bearer"), std::string::npos) << file();
    // The emptied required value stays in the file as an empty string instead of a reference.
    EXPECT_NE(file().find("\"api_key\": \"\""), std::string::npos) << file();
    EXPECT_EQ(store::load_global_settings(), s);
}

TEST_F(SettingsSecrets, HostsSharingAnIdKeepTheirOwnSecrets) {
    GlobalSettings s;
    // Two hosts share the id "dup", and a channel in the other section uses it too.
    s.image_hosts.hosts = {{"dup", "First", ih::Custom{"https://1", "one-SECRET"}},
                           {"dup", "Second", ih::Custom{"https://2", "two-SECRET"}}};
    s.publish.channels = {{"dup", "Channel", pub::Medium{"three-SECRET"}}};
    ASSERT_TRUE(store::save_global_settings(s).has_value());
    // Occurrences 0 and 1 follow the order of the records with that id within the section.
    EXPECT_EQ(stored("image_hosts", "dup", "bearer", 0), "one-SECRET");
    EXPECT_EQ(stored("image_hosts", "dup", "bearer", 1), "two-SECRET");
    // The section keeps the channel's entry apart from the hosts' entries.
    EXPECT_EQ(stored("publish", "dup", "token"), "three-SECRET");
    EXPECT_EQ(store::load_global_settings(), s);

    // Dropping the second host removes occurrence 1 and leaves occurrence 0.
    s.image_hosts.hosts.pop_back();
    ASSERT_TRUE(store::save_global_settings(s).has_value());
    EXPECT_EQ(stored("image_hosts", "dup", "bearer", 0), "one-SECRET");
    EXPECT_FALSE(stored("image_hosts", "dup", "bearer", 1).has_value());
}

// A required credential stored nowhere reads as empty text; an optional one as absent.
TEST_F(SettingsSecrets, CredentialsInNeitherFileNorStoreReadAsEmpty) {
    const std::string ref(kReference);
    // The first host has no secret_key key at all. The second has a reference with nothing in the
    // store behind it. The channel has no api_key.
    write_file(settings_path(), R"({"image_hosts":{"hosts":[
        {"id":"q","name":"Q","provider":"qiniu","access_key":"a","bucket":"b","domain":"d"},
        {"id":"c","name":"C","provider":"custom","post_url":"u","bearer":")" + ref + R"("}]},
      "publish":{"channels":[{"id":"g","name":"G","platform":"ghost","admin_url":"https://g"}]}})");
    const GlobalSettings loaded = store::load_global_settings();
    ASSERT_EQ(loaded.image_hosts.hosts.size(), 2u);
    EXPECT_EQ(std::get<ih::Qiniu>(loaded.image_hosts.hosts[0].config).secret_key, "");
    EXPECT_FALSE(std::get<ih::Custom>(loaded.image_hosts.hosts[1].config).bearer.has_value());
    EXPECT_EQ(std::get<pub::Ghost>(loaded.publish.channels[0].config).api_key, "");

    // A channel without its non-secret required key still does not read.
    write_file(settings_path(), R"({"publish":{"channels":[{"id":"g","name":"G","platform":"ghost","api_key":"k"}]}})");
    EXPECT_EQ(store::load_global_settings(), GlobalSettings{});
    // parse_settings_text reports the missing field together with its position in the text.
    EXPECT_EQ(store::parse_settings_text(file()).error(), "missing field `admin_url` at line 1 column 78");
}

TEST_F(SettingsSecrets, UnreachableStoreFailsTheSaveAndLeavesTheFile) {
    // The store fails every call until fail_with(std::nullopt) is called.
    memory->fail_with("the keyring is locked");
    GlobalSettings plain;
    plain.view.wrap_file_names = true;
    ASSERT_TRUE(store::save_global_settings(plain).has_value()) << "a document without credentials needs no store";

    memory->fail_with(std::nullopt);
    // Four secrets are stored while the store works, and the file now holds their references.
    ASSERT_TRUE(store::save_global_settings(with_secrets()).has_value());
    const std::string before = file();
    memory->fail_with("the keyring is locked");

    GlobalSettings changed = with_secrets();
    std::get<pub::Ghost>(changed.publish.channels[0].config).api_key = "id:new-SECRET";
    // The changed api_key needs a write to the store, which fails. So the save fails and the file
    // keeps its earlier bytes.
    auto saved = store::save_global_settings(changed);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().to_string(), "Credential store error: the keyring is locked");
    EXPECT_EQ(file(), before);

    // Removing hosts whose secrets are stored needs the store as well.
    auto emptied = store::save_global_settings(GlobalSettings{});
    ASSERT_FALSE(emptied.has_value());
    EXPECT_EQ(emptied.error().to_string(), "Credential store error: the keyring is locked");
    EXPECT_EQ(file(), before);
    EXPECT_EQ(memory->entries().size(), 4u);
    // No logged line, including the one reporting the store error, contains a secret.
    for (const auto& line : g_log) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

// A load while the store is unreachable gives empty secrets; saving that document
// later, once the store is back, must not wipe the stored ones.
TEST_F(SettingsSecrets, SecretsUnreadableAtLoadSurviveTheNextSave) {
    const GlobalSettings original = with_secrets();
    ASSERT_TRUE(store::save_global_settings(original).has_value());

    // From here on, loading cannot read the secrets.
    memory->fail_with("no Secret Service");
    // The load gives an empty required secret and an absent optional one, the same shape as values
    // the user had cleared.
    const GlobalSettings blind = store::load_global_settings();
    EXPECT_EQ(std::get<ih::Qiniu>(blind.image_hosts.hosts[0].config).secret_key, "");
    EXPECT_FALSE(std::get<ih::Custom>(blind.image_hosts.hosts[1].config).bearer.has_value());
    ASSERT_FALSE(g_log.empty());
    // The failure is logged as a warning that carries the store's error text.
    EXPECT_NE(g_log[0].find("WARN"), std::string::npos) << g_log[0];
    EXPECT_NE(g_log[0].find("Credential store error: no Secret Service"), std::string::npos) << g_log[0];

    // Other sections still save while the store is away, and after it is back.
    GlobalSettings edited = blind;
    edited.view.wrap_file_names = true;
    // This save succeeds while the store is failing, and the blank secrets are not pushed to the
    // store.
    ASSERT_TRUE(store::save_global_settings(edited).has_value());
    memory->fail_with(std::nullopt);
    edited.image_hosts.auto_on_paste = true;
    // The document is saved again with the store back. The blank values from the earlier load must
    // not delete the stored ones, as the checks below confirm.
    ASSERT_TRUE(store::save_global_settings(edited).has_value());

    EXPECT_EQ(stored("image_hosts", "q", "secret_key"), "qiniu-SECRET");
    EXPECT_EQ(stored("image_hosts", "c", "bearer"), "bearer-SECRET");
    // Loading now returns the original secrets with both edits applied.
    GlobalSettings expected = original;
    expected.view.wrap_file_names = true;
    expected.image_hosts.auto_on_paste = true;
    EXPECT_EQ(store::load_global_settings(), expected);

    // Once read back, emptying a secret is the user's choice and removes it.
    std::get<ih::Custom>(expected.image_hosts.hosts[1].config).bearer.reset();
    // For a document read while the store was reachable, a cleared optional does count as a
    // deletion.
    ASSERT_TRUE(store::save_global_settings(expected).has_value());
    EXPECT_FALSE(stored("image_hosts", "c", "bearer").has_value());
    for (const auto& line : g_log) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

}  // namespace
