// The credential store against the real Secret Service: gnome-keyring in a private
// D-Bus session. The outer tests start the session and run the inner ones in it; the
// inner ones save records with secrets and ask the keyring itself (secret-tool) that
// each secret is there and not in the file.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/blake3.h"
#include "services/credential_store/credential_store.h"
#include "services/portable.h"
#include "services/settings_store.h"
#include "services/sync/config_store.h"
#include "test_support.h"

namespace fs = std::filesystem;
namespace store = quillory_lib::services::settings_store;
namespace ih = quillory_lib::models::image_host;
namespace pub = quillory_lib::models::publish;
namespace qsync = quillory_lib::services::sync;
using quillory_lib::models::settings::GlobalSettings;
using quillory_test::read_file;
using quillory_test::run_process;
using quillory_test::TempDir;

namespace {

constexpr const char* kSessionVar = "QUILLORY_TEST_KEYRING_SESSION";
constexpr const char* kDbusRunSession = "/usr/bin/dbus-run-session";
constexpr const char* kKeyringDaemon = "/usr/bin/gnome-keyring-daemon";
constexpr const char* kSecretTool = "/usr/bin/secret-tool";

// True only when the session variable is set and equals `mode` exactly. In an ordinary run it is
// unset, so both inner fixtures skip, and each outer test starts a child in which only its own
// fixture runs.
bool inside(const char* mode) {
    const char* v = std::getenv(kSessionVar);
    return v && std::string(v) == mode;
}

// Runs this test binary's `filter` in a child: with a keyring in a private session
// bus, or with no bus at all.
quillory_test::ProcessResult run_inner(const std::string& filter, bool with_keyring) {
    // Each child gets a fresh directory that serves as HOME, the XDG data directory and the
    // runtime directory.
    TempDir home;
    fs::create_directories(home.path() / "run");
    // The runtime directory gets owner-only permissions, as the XDG base directory spec requires
    // of it.
    fs::permissions(home.path() / "run", fs::perms::owner_all);
    // On Linux, /proc/self/exe resolves to this test binary, so the child is the same binary
    // restricted to `filter`.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    quillory_test::ProcessOptions opts;
    opts.timeout_seconds = 90;
    opts.env = {{"HOME", home.path().string()},
                {"XDG_DATA_HOME", (home.path() / "data").string()},
                {"XDG_RUNTIME_DIR", (home.path() / "run").string()},
                {kSessionVar, with_keyring ? "keyring" : "no-bus"}};
    if (with_keyring) {
        // The shell pipes "pw" to the daemon as its unlock password and starts only the secrets
        // component. Because of `&&`, the tests run only if the daemon started. `exec` then
        // replaces the shell with the test binary, and $0 and $1 are the two words after the
        // script: `self` and `filter`.
        const std::string script = std::string("printf pw | ") + kKeyringDaemon +
                                   " --unlock --components=secrets >/dev/null && exec \"$0\" --gtest_filter=\"$1\"";
        // dbus-run-session starts a private session bus, runs the command with that bus's address,
        // and ends the bus when the command exits.
        return run_process({kDbusRunSession, "--", "/bin/sh", "-c", script, self, filter}, opts);
    }
    // The "disabled:" address leaves the child with no session bus to reach, so there is no Secret
    // Service at all.
    opts.env.emplace_back("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    return run_process({self, "--gtest_filter=" + filter}, opts);
}

// The child must exit with status 0 and print the PASSED summary. Any SKIPPED marker also fails,
// so an inner test that skipped cannot pass silently.
void expect_inner_passed(const quillory_test::ProcessResult& r) {
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[  SKIPPED ]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ]"), std::string::npos) << r.out << r.err;
}

// Only the keyring run needs these three programs. The bus-less test below needs none of them and
// always runs.
TEST(Keyring, SecretsLiveInTheRealKeyringAndNotInTheFiles) {
    if (!fs::exists(kDbusRunSession) || !fs::exists(kKeyringDaemon) || !fs::exists(kSecretTool))
        GTEST_SKIP() << "dbus-run-session, gnome-keyring or secret-tool is not installed";
    expect_inner_passed(run_inner("KeyringSession.*", true));
}

TEST(Keyring, WithoutASecretServiceSavingSecretsFailsClearly) {
    expect_inner_passed(run_inner("NoSecretService.*", false));
}

// ---- run inside the child processes -------------------------------------------------

// What the keyring holds for one entry, asked by its attributes; nullopt when nothing.
std::optional<std::string> keyring_lookup(const fs::path& root, const std::string& section, const std::string& id,
                                          const std::string& field, int occurrence = 0) {
    // Entries are found by five attributes. data_root keeps two data roots apart, and occurrence
    // tells apart records that share an id. A non-zero exit means no entry matched, and the output
    // is compared with the bare secret as it stands.
    auto r = run_process({kSecretTool, "lookup", "data_root", root.string(), "section", section, "record_id", id,
                          "occurrence", std::to_string(occurrence), "field", field});
    if (r.status != 0) return std::nullopt;
    return r.out;
}

// Two data roots: SetUp skips outside the keyring child and starts on `first`, and the test can
// switch to `second` with use_root.
class KeyringSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!inside("keyring")) GTEST_SKIP() << "runs inside the keyring session of Keyring.*";
        use_root(first);
    }
    void use_root(const TempDir& dir) {
        // Points the services at `dir` as their data root. Later saves, loads and keyring
        // attributes use this root until the next call.
        quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = dir.path()});
    }
    TempDir first;
    TempDir second;
};

TEST_F(KeyringSession, SettingsSecretsMoveIntoTheKeyringAndLeaveWithTheirRecords) {
    GlobalSettings s;
    // The two hosts with id "dup" are told apart in the keyring by occurrence: 0 for "One" and 1
    // for "Two", in list order.
    s.image_hosts.hosts = {{"q", "Qiniu", ih::Qiniu{"AK", "qiniu-SECRET", "b", "https://cdn"}},
                           {"dup", "One", ih::Custom{"https://1", "one-SECRET"}},
                           {"dup", "Two", ih::Custom{"https://2", "two-SECRET"}}};
    s.publish.channels = {{"q", "Ghost", pub::Ghost{"https://g", "id:ghost-SECRET"}}};
    ASSERT_TRUE(store::save_global_settings(s).has_value());

    const std::string text = read_file(first.path() / "settings.json");
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_EQ(keyring_lookup(first.path(), "image_hosts", "q", "secret_key"), "qiniu-SECRET");
    EXPECT_EQ(keyring_lookup(first.path(), "image_hosts", "dup", "bearer", 0), "one-SECRET");
    EXPECT_EQ(keyring_lookup(first.path(), "image_hosts", "dup", "bearer", 1), "two-SECRET");
    EXPECT_EQ(keyring_lookup(first.path(), "publish", "q", "api_key"), "id:ghost-SECRET");
    // Loading reads the secrets back out of the keyring, so the whole struct equals what was
    // saved.
    EXPECT_EQ(store::load_global_settings(), s);

    // Another data root never reads this root's entries, even from a copy of the file,
    // and keeps entries of its own under the same ids.
    use_root(second);
    // The copied file names the same ids, but its lookups carry the second root as data_root, so
    // the Qiniu secret comes back empty.
    fs::copy_file(first.path() / "settings.json", second.path() / "settings.json");
    EXPECT_EQ(std::get<ih::Qiniu>(store::load_global_settings().image_hosts.hosts.at(0).config).secret_key, "");
    GlobalSettings other = s;
    // Saving under the second root writes its own entry for the same section, id and field. The
    // first root's entry at 193 is left as it was.
    std::get<ih::Qiniu>(other.image_hosts.hosts[0].config).secret_key = "other-root-SECRET";
    ASSERT_TRUE(store::save_global_settings(other).has_value());
    EXPECT_EQ(keyring_lookup(second.path(), "image_hosts", "q", "secret_key"), "other-root-SECRET");
    EXPECT_EQ(keyring_lookup(first.path(), "image_hosts", "q", "secret_key"), "qiniu-SECRET");

    // Removing a host and a channel removes their secrets.
    use_root(first);
    // pop_back drops "Two", the second "dup" host, so only occurrence 1 is deleted and occurrence
    // 0 keeps its secret.
    s.image_hosts.hosts.pop_back();
    s.publish.channels.clear();
    ASSERT_TRUE(store::save_global_settings(s).has_value());
    EXPECT_FALSE(keyring_lookup(first.path(), "image_hosts", "dup", "bearer", 1).has_value());
    EXPECT_FALSE(keyring_lookup(first.path(), "publish", "q", "api_key").has_value());
    EXPECT_EQ(keyring_lookup(first.path(), "image_hosts", "dup", "bearer", 0), "one-SECRET");
    EXPECT_EQ(store::load_global_settings(), s);
}

TEST_F(KeyringSession, PlainTextOfAnOlderSettingsFileMovesIntoTheKeyring) {
    // A settings file holding a plain-text token. Loading alone does not move it into the keyring
    // (211); only the next save does, and that save also strips it from the file.
    quillory_test::write_file(first.path() / "settings.json",
                              R"({"publish":{"channels":[{"id":"m","name":"M","platform":"medium","token":"medium-SECRET"}]}})");
    GlobalSettings loaded = store::load_global_settings();
    ASSERT_EQ(loaded.publish.channels.size(), 1u);
    EXPECT_FALSE(keyring_lookup(first.path(), "publish", "m", "token").has_value());
    ASSERT_TRUE(store::save_global_settings(loaded).has_value());
    EXPECT_EQ(read_file(first.path() / "settings.json").find("SECRET"), std::string::npos);
    EXPECT_EQ(keyring_lookup(first.path(), "publish", "m", "token"), "medium-SECRET");
}

TEST_F(KeyringSession, SyncPasswordIsKeptUnderTheSyncFolderKey) {
    const std::string project = "/home/writer/Novel";
    // The sync record id is the first 16 hex characters of the BLAKE3 hash of the project path,
    // stored under section "sync".
    const std::string key = quillory_lib::services::blake3::hex(project).substr(0, 16);
    qsync::SyncConfig config{.enabled = true, .webdav_url = "https://dav", .username = "u", .password = "dav-SECRET", .interval_minutes = 30};
    ASSERT_TRUE(qsync::save_sync_config(project, config).has_value());
    EXPECT_EQ(read_file(qsync::project_sync_dir(project) / "config.json").find("SECRET"), std::string::npos);
    EXPECT_EQ(keyring_lookup(first.path(), "sync", key, "password"), "dav-SECRET");
    EXPECT_EQ(qsync::load_sync_config(project), config);

    // Saving an empty password deletes the keyring entry rather than storing an empty secret.
    config.password = "";
    ASSERT_TRUE(qsync::save_sync_config(project, config).has_value());
    EXPECT_FALSE(keyring_lookup(first.path(), "sync", key, "password").has_value());
}

// Runs only in the child started with the disabled bus address.
class NoSecretService : public ::testing::Test {
protected:
    void SetUp() override {
        if (!inside("no-bus")) GTEST_SKIP() << "runs inside the bus-less child of Keyring.*";
        quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = root.path()});
    }
    TempDir root;
};

TEST_F(NoSecretService, SavesWithSecretsFailAndWriteNothing) {
    GlobalSettings s;
    s.publish.channels = {{"m", "M", pub::Medium{"medium-SECRET"}}};
    // Saving a record with a secret fails. The error must start with the credential-store prefix,
    // must not contain the secret, and no settings file may be written.
    auto saved = store::save_global_settings(s);
    ASSERT_FALSE(saved.has_value());
    const std::string text = saved.error().to_string();
    EXPECT_EQ(text.rfind("Credential store error: ", 0), 0u) << text;
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(root.path() / "settings.json"));

    // Settings without secrets still save.
    ASSERT_TRUE(store::save_global_settings(GlobalSettings{}).has_value());

    // The sync config fails the same way and leaves no config.json behind.
    auto sync_saved = qsync::save_sync_config("/p", {.password = "dav-SECRET"});
    ASSERT_FALSE(sync_saved.has_value());
    EXPECT_EQ(sync_saved.error().to_string().rfind("Credential store error: ", 0), 0u);
    EXPECT_FALSE(fs::exists(qsync::project_sync_dir("/p") / "config.json"));
}

}  // namespace
