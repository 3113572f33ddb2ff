// settings.json: defaults, the exact text written, files that do not read and are
// never saved over, and concurrent load-change-save cycles.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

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

const fs::path kGolden = fs::path(__FILE__).parent_path() / "golden" / "settings";

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = dir.path() / "data"});
    }
    fs::path settings_path() const { return dir.path() / "data" / "settings.json"; }

    TempDir dir;
};

TEST_F(SettingsFile, MissingFileGivesDefaultsAndSaveCreatesFolderAndFile) {
    EXPECT_EQ(store::global_settings_path(), settings_path());
    EXPECT_EQ(store::load_global_settings(), GlobalSettings{});
    ASSERT_FALSE(fs::exists(dir.path() / "data"));

    ASSERT_TRUE(store::save_global_settings(GlobalSettings{}).has_value());
    EXPECT_EQ(read_file(settings_path()), read_file(kGolden / "default.json"));
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "settings.json.quillory-tmp"));
    EXPECT_EQ(store::load_global_settings(), GlobalSettings{});
}

TEST_F(SettingsFile, EverySectionRoundTrips) {
    fs::create_directories(settings_path().parent_path());
    fs::copy_file(kGolden / "every_section.json", settings_path());
    const GlobalSettings loaded = store::load_global_settings();
    EXPECT_EQ(loaded.view.sort_mode, "mtime-desc");
    EXPECT_EQ(loaded.view.sidebar_font_size, 16);
    EXPECT_EQ(loaded.new_file.template_, "第{N}章-{title}");
    EXPECT_EQ(loaded.new_file.default_dir, "/home/writer/Novel/草稿");
    EXPECT_EQ(loaded.plugins.enabled.at("kanban"), false);
    EXPECT_EQ(loaded.pandoc_path, "/opt/pandoc/bin/pandoc");

    ASSERT_TRUE(store::save_global_settings(loaded).has_value());
    EXPECT_EQ(read_file(settings_path()), read_file(kGolden / "every_section.json"));
    EXPECT_EQ(store::load_global_settings(), loaded);
}

TEST_F(SettingsFile, UnknownKeysOrderAndNullsAreNormalisedOnSave) {
    fs::create_directories(settings_path().parent_path());
    fs::copy_file(kGolden / "unknown_keys.in.json", settings_path());
    const GlobalSettings loaded = store::load_global_settings();
    EXPECT_FALSE(loaded.pandoc_path.has_value());
    EXPECT_FALSE(loaded.view.sort_mode.has_value());
    EXPECT_EQ(loaded.view.sidebar_font_size, 12);

    ASSERT_TRUE(store::save_global_settings(loaded).has_value());
    EXPECT_EQ(read_file(settings_path()), read_file(kGolden / "unknown_keys.out.json"));
}

TEST_F(SettingsFile, CredentialValuesNeverReachTheFile) {
    GlobalSettings s;
    s.image_hosts.value = nlohmann::ordered_json::parse(R"({"auto_on_paste":true,"hosts":[
        {"id":"i","name":"Imgur","provider":"custom","post_url":"https://u.example","bearer":"tok-SECRET"},
        {"id":"q","name":"Q","provider":"qiniu","access_key":"AK","secret_key":"sk-SECRET","bucket":"b","domain":"d"}]})");
    s.publish.value = nlohmann::ordered_json::parse(R"({"channels":[
        {"id":"w","name":"WP","platform":"wordpress_self_hosted","site_url":"https://w","username":"me","app_password":"pw-SECRET"},
        {"id":"m","name":"M","platform":"medium","token":"mt-SECRET"}]})");
    ASSERT_TRUE(store::save_global_settings(s).has_value());
    const std::string text = read_file(settings_path());
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    // The non-secret keys, and the credential keys themselves, stay.
    for (const char* kept : {"\"access_key\": \"AK\"", "\"secret_key\": \"\"", "\"username\": \"me\"",
                             "\"token\": \"\"", "\"auto_on_paste\": true"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
}

// A file that exists but does not read: the load gives the defaults, a save fails
// with the reader's text and leaves the file's bytes as they were.
TEST_F(SettingsFile, UnreadableFileIsNeverSavedOver) {
    struct Case {
        const char* what;
        std::string content;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"repeated top-level key", "{\"view\":{},\n\"view\":{}}", "JSON error: duplicate field `view` at line 2 column 6"},
        {"section given as null", R"({"view":null})", "JSON error: invalid type: null, expected struct ViewConfig at line 1 column 12"},
        {"section given as a number", R"({"plugins":3})", "JSON error: invalid type: integer `3`, expected struct PluginsConfig at line 1 column 12"},
        {"text after the value", R"({} {})", "JSON error: trailing characters at line 1 column 4"},
        {"byte-order mark", "\xEF\xBB\xBF{}", "JSON error: expected value at line 1 column 1"},
        {"font size out of range", R"({"view":{"sidebar_font_size":70000}})",
         "JSON error: invalid value: integer `70000`, expected u16 at line 1 column 34"},
        {"negative font size", R"({"view":{"sidebar_font_size":-1}})",
         "JSON error: invalid value: integer `-1`, expected u16 at line 1 column 31"},
        {"fractional font size", R"({"view":{"sidebar_font_size":1.5}})",
         "JSON error: invalid type: floating point `1.5`, expected u16 at line 1 column 32"},
        {"flag given as text", R"({"view":{"show_hidden_files":"yes"}})",
         "JSON error: invalid type: string \"yes\", expected a boolean at line 1 column 34"},
        {"plugin flag given as number", R"({"plugins":{"enabled":{"a":1}}})",
         "JSON error: invalid type: integer `1`, expected a boolean at line 1 column 28"},
        {"pandoc path as number", R"({"pandoc_path":5})", "JSON error: invalid type: integer `5`, expected a string at line 1 column 16"},
        {"not UTF-8", "{\"pandoc_path\":\"\xFF\"}", "IO error: stream did not contain valid UTF-8"},
        {"empty file", "", "JSON error: EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(settings_path().parent_path());
        write_file(settings_path(), c.content);
        EXPECT_EQ(store::load_global_settings(), GlobalSettings{});

        GlobalSettings changed;
        changed.pandoc_path = "/usr/bin/pandoc";
        auto saved = store::save_global_settings(changed);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().to_string(), c.error);
        EXPECT_EQ(read_file(settings_path()), c.content);

        auto updated = store::update_global_settings([](GlobalSettings& s) { s.view.wrap_file_names = true; });
        ASSERT_FALSE(updated.has_value());
        EXPECT_EQ(updated.error().to_string(), c.error);
        EXPECT_EQ(read_file(settings_path()), c.content);
    }
}

TEST_F(SettingsFile, FolderAtThePathIsAnIoError) {
    fs::create_directories(settings_path());
    EXPECT_EQ(store::load_global_settings(), GlobalSettings{});
    auto saved = store::save_global_settings(GlobalSettings{});
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().to_string(), "IO error: Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(settings_path()));
}

TEST_F(SettingsFile, FailedWriteKeepsThePreviousDocument) {
    GlobalSettings first;
    first.pandoc_path = "/first";
    ASSERT_TRUE(store::save_global_settings(first).has_value());
    const std::string before = read_file(settings_path());

    // A folder where the temporary file goes makes the write step fail.
    fs::create_directory(dir.path() / "data" / "settings.json.quillory-tmp");
    GlobalSettings second;
    second.pandoc_path = "/second";
    auto saved = store::save_global_settings(second);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, quillory_lib::AppError::Kind::Io);
    EXPECT_EQ(read_file(settings_path()), before);

    fs::remove(dir.path() / "data" / "settings.json.quillory-tmp");
    ASSERT_TRUE(store::save_global_settings(second).has_value());
    EXPECT_EQ(store::load_global_settings().pandoc_path, "/second");
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "settings.json.quillory-tmp"));
}

// Each writer changes only its own plugin flag; a torn file or a lost cycle would
// drop flags or make a concurrent load fall back to the defaults.
TEST_F(SettingsFile, ConcurrentUpdatesNeitherTearNorLoseEachOther) {
    ASSERT_TRUE(store::save_global_settings(GlobalSettings{}).has_value());
    constexpr int kWriters = 8;
    constexpr int kRounds = 25;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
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
                auto ok = store::update_global_settings(
                    [&](GlobalSettings& s) { s.plugins.enabled["p" + std::to_string(w) + "-" + std::to_string(r)] = true; });
                ASSERT_TRUE(ok.has_value());
            }
        });
    for (auto& t : writers) t.join();
    done = true;
    reader.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(store::load_global_settings().plugins.enabled.size(), size_t{kWriters * kRounds});
}

}  // namespace
