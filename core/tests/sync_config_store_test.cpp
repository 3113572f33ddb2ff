// A project's sync settings file with its password in the credential store: the
// defaults, the file's exact text, the mask that keeps the stored password, a password
// from an older file, and a store that cannot be reached.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "services/blake3.h"
#include "services/credential_store/credential_store.h"
#include "services/portable.h"
#include "services/sync/config_store.h"
#include "test_support.h"

namespace fs = std::filesystem;
namespace cs = quillory_lib::services::credential_store;
namespace qsync = quillory_lib::services::sync;
using quillory_test::read_file;
using quillory_test::TempDir;
using quillory_test::write_file;

namespace {

// The path is only text to the code here; nothing needs it to exist on disk.
constexpr const char* kProject = "/home/writer/Novel";

class SyncConfigStore : public ::testing::Test {
protected:
    // Each test starts with a new empty memory store, and every credential lookup goes to it.
    void SetUp() override {
        quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = dir.path() / "data"});
        cs::install_credential_store(memory);
    }
    // Uninstalling the store keeps this test's memory store from reaching other tests.
    void TearDown() override { cs::install_credential_store(nullptr); }

    fs::path config_path() const { return qsync::project_sync_dir(kProject) / "config.json"; }
    // Reads straight from the memory store, bypassing load_sync_config. It returns nullopt when no
    // password is stored, which is not the same as an empty one.
    std::optional<std::string> stored() {
        // The key uses the first 16 hex digits of the BLAKE3 hash of the path text, matching the
        // sync folder's name.
        const cs::CredentialKey key{"sync", quillory_lib::services::blake3::hex(kProject).substr(0, 16), 0, "password"};
        auto entries = memory->entries();
        if (!entries.contains(key)) return std::nullopt;
        return entries.at(key);
    }
    // Every field except the password differs from the defaults; interval 15 against the default
    // 30, for instance.
    static qsync::SyncConfig config(std::string password) {
        return {.enabled = true, .webdav_url = "https://dav.example/r", .username = "writer", .password = std::move(password), .interval_minutes = 15};
    }

    TempDir dir;
    std::shared_ptr<cs::MemoryCredentialStore> memory = std::make_shared<cs::MemoryCredentialStore>();
};

TEST_F(SyncConfigStore, FolderIsNamedAfterThePathTextAsGiven) {
    const auto folder = qsync::project_sync_dir(kProject);
    EXPECT_EQ(folder, dir.path() / "data" / "sync" / quillory_lib::services::blake3::hex(kProject).substr(0, 16));
    // A trailing slash changes the text and so the hash, giving a different folder.
    EXPECT_NE(qsync::project_sync_dir("/home/writer/Novel/"), folder);
}

TEST_F(SyncConfigStore, NoFileGivesTheDefaultsAndCreatesNothing) {
    auto loaded = qsync::load_sync_config(kProject);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, qsync::SyncConfig{});
    EXPECT_EQ(loaded->interval_minutes, 30u);
    // Loading without a file must not create the sync folder.
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "sync"));
}

TEST_F(SyncConfigStore, PasswordGoesToTheStoreAndTheFileHoldsItEmpty) {
    ASSERT_TRUE(qsync::save_sync_config(kProject, config("dav-SECRET")).has_value());
    // The file keeps the password field, but always as an empty string.
    EXPECT_EQ(read_file(config_path()),
              "{\n  \"enabled\": true,\n  \"webdav_url\": \"https://dav.example/r\",\n  \"username\": \"writer\",\n"
              "  \"password\": \"\",\n  \"interval_minutes\": 15\n}");
    EXPECT_EQ(stored(), "dav-SECRET");
    EXPECT_EQ(qsync::load_sync_config(kProject), config("dav-SECRET"));
}

// Each row: the password saved first (none: no earlier save), then the one sent, and
// the password stored afterwards.
TEST_F(SyncConfigStore, TheMaskKeepsTheStoredPasswordAndAnythingElseReplacesIt) {
    struct Row {
        const char* name;
        std::optional<std::string> earlier;
        std::string sent;
        std::optional<std::string> after;
    };
    const Row rows[] = {
        {"mask keeps", "old-SECRET", "****", "old-SECRET"},
        {"new text replaces", "old-SECRET", "new-SECRET", "new-SECRET"},
        {"empty clears", "old-SECRET", "", std::nullopt},
        {"mask without a file stores nothing", std::nullopt, "****", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts with no config file and a fresh store. memory is replaced too, so
        // stored() reads the store that is installed.
        fs::remove_all(dir.path() / "data");
        memory = std::make_shared<cs::MemoryCredentialStore>();
        cs::install_credential_store(memory);
        if (row.earlier) {
            ASSERT_TRUE(qsync::save_sync_config(kProject, config(*row.earlier)).has_value());
        }
        ASSERT_TRUE(qsync::save_sync_config(kProject, config(row.sent)).has_value());
        // "****" with no earlier save stores nothing: the mask keeps only a password that already
        // exists.
        EXPECT_EQ(stored(), row.after);
        EXPECT_EQ(qsync::load_sync_config(kProject)->password, row.after.value_or(""));
        // Every password in the rows contains "SECRET", so finding that word in the file would
        // show a password leaking into it.
        EXPECT_EQ(read_file(config_path()).find("SECRET"), std::string::npos);
    }
}

TEST_F(SyncConfigStore, PasswordFromAnOlderFileIsReadAndMovedAtTheNextSave) {
    // An older file that holds the password in plain text.
    write_file(config_path(), R"({"enabled":true,"webdav_url":"w","username":"u","password":"plain-SECRET","interval_minutes":60})");
    auto loaded = qsync::load_sync_config(kProject);
    ASSERT_TRUE(loaded.has_value());
    // Without a stored password, load takes the one from the file.
    EXPECT_EQ(loaded->password, "plain-SECRET");

    auto masked = *loaded;
    masked.password = "****";
    ASSERT_TRUE(qsync::save_sync_config(kProject, masked).has_value());
    // Saving the mask moves the file's password into the store, and the file then holds it empty.
    EXPECT_EQ(stored(), "plain-SECRET");
    EXPECT_EQ(read_file(config_path()).find("SECRET"), std::string::npos);
    EXPECT_EQ(qsync::load_sync_config(kProject)->password, "plain-SECRET");
}

TEST_F(SyncConfigStore, MaskOverAnUnreadableFileKeepsTheStoredPassword) {
    ASSERT_TRUE(qsync::save_sync_config(kProject, config("kept-SECRET")).has_value());
    write_file(config_path(), "{ not json");
    // Broken JSON makes load fail with the Json kind rather than fall back to defaults.
    EXPECT_EQ(qsync::load_sync_config(kProject).error().kind, quillory_lib::AppError::Kind::Json);

    // A save with the mask still works over the unreadable file and keeps the stored password; it
    // also leaves a readable file.
    ASSERT_TRUE(qsync::save_sync_config(kProject, config("****")).has_value());
    EXPECT_EQ(stored(), "kept-SECRET");
    EXPECT_EQ(qsync::load_sync_config(kProject), config("kept-SECRET"));
}

TEST_F(SyncConfigStore, UnreachableStoreFailsLoadAndSaveAndLeavesTheFile) {
    ASSERT_TRUE(qsync::save_sync_config(kProject, config("dav-SECRET")).has_value());
    const std::string before = read_file(config_path());
    // From here every store call fails with this message until fail_with(std::nullopt).
    memory->fail_with("no Secret Service");

    auto loaded = qsync::load_sync_config(kProject);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().to_string(), "Credential store error: no Secret Service");
    for (const char* sent : {"****", "other-SECRET", ""}) {
        SCOPED_TRACE(sent);
        // Every save fails, including the empty password that would otherwise clear the store, and
        // the file keeps its earlier text.
        auto saved = qsync::save_sync_config(kProject, config(sent));
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().to_string(), "Credential store error: no Secret Service");
        EXPECT_EQ(read_file(config_path()), before);
    }
    memory->fail_with(std::nullopt);
    // After the store is reachable again, the first password is still stored, so none of the
    // failed saves changed it.
    EXPECT_EQ(stored(), "dav-SECRET");
}

}  // namespace
