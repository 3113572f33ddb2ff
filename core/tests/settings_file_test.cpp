// settings.json: defaults, the exact text written, files that do not read and are
// never saved over, and concurrent load-change-save cycles.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "services/credential_store/credential_store.h"
#include "services/portable.h"
#include "services/settings_store.h"
#include "test_support.h"

namespace fs = std::filesystem;
namespace store = quillory_lib::services::settings_store;
using quillory_lib::models::settings::GlobalSettings;
using quillory_test::read_file;
using quillory_test::TempDir;
using quillory_test::write_file;

namespace {

// Golden files are found next to this source file through __FILE__, so the tests need the source
// tree present when they run.
const fs::path kGolden = fs::path(__FILE__).parent_path() / "golden" / "settings";

// Each test gets its own TempDir, so no settings file or data folder carries over from one test to
// the next.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Portable mode is off and the data root is inside the temp folder. This must run before
        // any store call, because global_settings_path follows it, as the first test checks.
        quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = dir.path() / "data"});
    }
    // This is the location the store is expected to use. Tests write inputs here and read back
    // what a save produced.
    fs::path settings_path() const { return dir.path() / "data" / "settings.json"; }

    TempDir dir;
};

TEST_F(SettingsFile, MissingFileGivesDefaultsAndSaveCreatesFolderAndFile) {
    EXPECT_EQ(store::global_settings_path(), settings_path());
    // Loading with no file gives the defaults and creates nothing, as the next check confirms.
    EXPECT_EQ(store::load_global_settings(), GlobalSettings{});
    ASSERT_FALSE(fs::exists(dir.path() / "data"));

    // The save creates the missing data folder as well as the file.
    ASSERT_TRUE(store::save_global_settings(GlobalSettings{}).has_value());
    // The exact bytes are compared, so any change to key order, indentation or number format means
    // updating the golden file too.
    EXPECT_EQ(read_file(settings_path()), read_file(kGolden / "default.json"));
    // The save goes through settings.json.quillory-tmp, and that file must not be left behind once
    // the save succeeds.
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "settings.json.quillory-tmp"));
    EXPECT_EQ(store::load_global_settings(), GlobalSettings{});
}

TEST_F(SettingsFile, EverySectionRoundTrips) {
    fs::create_directories(settings_path().parent_path());
    fs::copy_file(kGolden / "every_section.json", settings_path());
    // The golden file sets a value in every section, including non-ASCII text in the template and
    // the folder path.
    const GlobalSettings loaded = store::load_global_settings();
    EXPECT_EQ(loaded.view.sort_mode, "mtime-desc");
    EXPECT_EQ(loaded.view.sidebar_font_size, 16);
    EXPECT_EQ(loaded.new_file.template_, "第{N}章-{title}");
    EXPECT_EQ(loaded.new_file.default_dir, "/home/writer/Novel/草稿");
    // at() throws when the key is missing, which fails the test instead of inserting a default.
    EXPECT_EQ(loaded.plugins.enabled.at("kanban"), false);
    EXPECT_EQ(loaded.pandoc_path, "/opt/pandoc/bin/pandoc");

    // Saving what was loaded must reproduce the golden bytes, so this golden file is already in
    // the exact form a save writes.
    ASSERT_TRUE(store::save_global_settings(loaded).has_value());
    EXPECT_EQ(read_file(settings_path()), read_file(kGolden / "every_section.json"));
    EXPECT_EQ(store::load_global_settings(), loaded);
}

TEST_F(SettingsFile, UnknownKeysOrderAndNullsAreNormalisedOnSave) {
    fs::create_directories(settings_path().parent_path());
    // The input holds unknown keys, a different key order and nulls; the nulls read as absent
    // optionals.
    fs::copy_file(kGolden / "unknown_keys.in.json", settings_path());
    const GlobalSettings loaded = store::load_global_settings();
    EXPECT_FALSE(loaded.pandoc_path.has_value());
    EXPECT_FALSE(loaded.view.sort_mode.has_value());
    EXPECT_EQ(loaded.view.sidebar_font_size, 12);

    ASSERT_TRUE(store::save_global_settings(loaded).has_value());
    // The output is compared with a separate .out golden, because a save rewrites the document in
    // its own form instead of echoing the input.
    EXPECT_EQ(read_file(settings_path()), read_file(kGolden / "unknown_keys.out.json"));
}

TEST_F(SettingsFile, CredentialValuesNeverReachTheFile) {
    namespace cs = quillory_lib::services::credential_store;
    // The memory store is installed for the whole process. The fixture has no TearDown, so this
    // test removes the store itself.
    auto memory = std::make_shared<cs::MemoryCredentialStore>();
    cs::install_credential_store(memory);
    GlobalSettings s;
    // Every secret value carries the marker SECRET, so one search of the file shows whether any
    // leaked.
    s.image_hosts = *quillory_lib::models::wire::from_json_text<quillory_lib::models::image_host::ImageHostSettings>(
        R"({"auto_on_paste":true,"hosts":[
        {"id":"i","name":"Imgur","provider":"custom","post_url":"https://u.example","bearer":"tok-SECRET"},
        {"id":"q","name":"Q","provider":"qiniu","access_key":"AK","secret_key":"sk-SECRET","bucket":"b","domain":"d"}]})");
    s.publish = *quillory_lib::models::wire::from_json_text<quillory_lib::models::publish::PublishSettings>(R"({"channels":[
        {"id":"w","name":"WP","platform":"wordpress_self_hosted","site_url":"https://w","username":"me","app_password":"pw-SECRET"},
        {"id":"m","name":"M","platform":"medium","token":"mt-SECRET"}]})");
    auto saved = store::save_global_settings(s);
    // The store is uninstalled before the ASSERT, because a failed ASSERT returns at once and
    // would leave the store installed for later tests.
    cs::install_credential_store(nullptr);
    ASSERT_TRUE(saved.has_value());
    const std::string text = read_file(settings_path());
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    // The non-secret keys, and the credential keys themselves (holding a reference), stay.
    for (const char* kept : {"\"access_key\": \"AK\"", "\"secret_key\": \"<credential store>\"", "\"username\": \"me\"",
                             "\"token\": \"<credential store>\"", "\"auto_on_paste\": true"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    // Four values went to the store: the bearer and secret_key of the two hosts, and the
    // app_password and token of the two channels. access_key stays in the file as plain text.
    EXPECT_EQ(memory->entries().size(), 4u);
}

// Each unreadable/NAME.json exists but does not read: the load gives the defaults, and
// a save fails with the text of NAME.err and leaves the file's bytes as they were.
TEST_F(SettingsFile, UnreadableFileIsNeverSavedOver) {
    std::vector<fs::path> inputs;
    for (const auto& e : fs::directory_iterator(kGolden / "unreadable"))
        if (e.path().extension() == ".json") inputs.push_back(e.path());
    // directory_iterator gives no fixed order, so sorting makes the runs repeatable.
    std::sort(inputs.begin(), inputs.end());
    // The lower bound stops the loop from passing with nothing checked if the folder turns up
    // empty or short.
    ASSERT_GE(inputs.size(), 12u);
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const std::string content = read_file(input);
        auto expected_path = input;
        // replace_extension changes the path it is called on, so it works on a copy and leaves
        // input intact for the trace.
        const std::string expected = read_file(expected_path.replace_extension(".err"));
        fs::create_directories(settings_path().parent_path());
        // Each round overwrites the file with the next input.
        write_file(settings_path(), content);
        EXPECT_EQ(store::load_global_settings(), GlobalSettings{});

        GlobalSettings changed;
        // This value differs from the defaults, so a save that went through would change the
        // bytes.
        changed.pandoc_path = "/usr/bin/pandoc";
        auto saved = store::save_global_settings(changed);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().to_string(), expected);
        // The refused save leaves every byte in place rather than writing the defaults over the
        // file.
        EXPECT_EQ(read_file(settings_path()), content);

        // The load-change-save path refuses the same file with the same error text.
        auto updated = store::update_global_settings([](GlobalSettings& s) { s.view.wrap_file_names = true; });
        ASSERT_FALSE(updated.has_value());
        EXPECT_EQ(updated.error().to_string(), expected);
        EXPECT_EQ(read_file(settings_path()), content);
    }
}

TEST_F(SettingsFile, FolderAtThePathIsAnIoError) {
    // A folder stands where the file should be.
    fs::create_directories(settings_path());
    EXPECT_EQ(store::load_global_settings(), GlobalSettings{});
    auto saved = store::save_global_settings(GlobalSettings{});
    ASSERT_FALSE(saved.has_value());
    // The message is checked in full, including the OS error number.
    EXPECT_EQ(saved.error().to_string(), "IO error: Is a directory (os error 21)");
    // The failed save removes nothing.
    EXPECT_TRUE(fs::is_directory(settings_path()));
}

TEST_F(SettingsFile, FailedWriteKeepsThePreviousDocument) {
    GlobalSettings first;
    first.pandoc_path = "/first";
    // The first save gives a good document to compare against after the failure.
    ASSERT_TRUE(store::save_global_settings(first).has_value());
    const std::string before = read_file(settings_path());

    // A folder where the temporary file goes makes the write step fail.
    fs::create_directory(dir.path() / "data" / "settings.json.quillory-tmp");
    GlobalSettings second;
    second.pandoc_path = "/second";
    auto saved = store::save_global_settings(second);
    ASSERT_FALSE(saved.has_value());
    // Only the kind of error is checked here, not its message text.
    EXPECT_EQ(saved.error().kind, quillory_lib::AppError::Kind::Io);
    // The earlier document survives the failed write unchanged.
    EXPECT_EQ(read_file(settings_path()), before);

    // Once the blocker is gone, the next save succeeds and removes its temporary file.
    fs::remove(dir.path() / "data" / "settings.json.quillory-tmp");
    ASSERT_TRUE(store::save_global_settings(second).has_value());
    EXPECT_EQ(store::load_global_settings().pandoc_path, "/second");
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "settings.json.quillory-tmp"));
}

// Each writer changes only its own plugin flag; a torn file or a lost cycle would
// drop flags or make a concurrent load fall back to the defaults.
TEST_F(SettingsFile, ConcurrentUpdatesNeitherTearNorLoseEachOther) {
    // A complete file is saved first, so the reader has a whole document to parse from its very
    // first pass.
    ASSERT_TRUE(store::save_global_settings(GlobalSettings{}).has_value());
    constexpr int kWriters = 8;
    constexpr int kRounds = 25;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    // The reader keeps reading and parsing the file while the writers run; any text that fails to
    // parse counts as torn.
    std::thread reader([&] {
        while (!done) {
            auto text = read_file(settings_path());
            if (!store::parse_settings_text(text)) ++torn;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([w] {
            for (int r = 0; r < kRounds; ++r) {
                // Each update loads, sets one key and saves. Keys are unique per writer and round:
                // writer 3 in round 17 sets "p3-17".
                auto ok = store::update_global_settings(
                    [&](GlobalSettings& s) { s.plugins.enabled["p" + std::to_string(w) + "-" + std::to_string(r)] = true; });
                ASSERT_TRUE(ok.has_value());
            }
        });
    for (auto& t : writers) t.join();
    done = true;
    reader.join();

    EXPECT_EQ(torn.load(), 0);
    // With 8 writers and 25 rounds, 200 distinct keys must survive. An update made between another
    // writer's load and save and then overwritten would leave fewer.
    EXPECT_EQ(store::load_global_settings().plugins.enabled.size(), size_t{kWriters * kRounds});
}

}  // namespace
