// The updater against a loopback release host: a manifest, a build and its minisign
// signature made in the test with a throwaway key. Only a build signed by the configured
// key ever replaces the executable, and every refusal leaves it and its folder as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "fake_server.h"
#include "services/base64.h"
#include "services/updater/updater.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace quillory_lib::services;
using quillory_test::FakeServer;
using quillory_test::RawServer;
using quillory_test::read_file;
using quillory_test::run_process;
using quillory_test::TempDir;
using quillory_test::write_file;

namespace {

// The old build's exact text lets tests prove that a refused update left the program untouched.
constexpr const char* kOldBuild = "#!/bin/sh\necho old build\n";
// The new build echoes its arguments, so a test can check that arguments reach the replaced
// program intact.
constexpr const char* kNewBuild = "#!/bin/sh\necho new build \"$@\"\n";

// A release host with one signing key, the installed program in a folder of its own.
struct Release {
    // dir is declared first because program and seckey are built from it, and members are
    // initialised in declaration order.
    TempDir dir;
    FakeServer host;
    fs::path program = dir / "app" / "quillory";
    std::string pubkey;  // base64 of the key file, as the configuration holds it
    fs::path seckey = dir / "release.key";

    Release() {
        // Makes an unencrypted key pair: -W skips the password, -p names the public key file and
        // -s the secret key file.
        auto made = run_process({"minisign", "-G", "-W", "-p", (dir / "release.pub").string(), "-s", seckey.string()});
        EXPECT_EQ(made.status, 0) << made.err;
        // The configuration stores the whole public key file, base64-encoded, not just the key
        // line.
        pubkey = base64::encode(read_file(dir / "release.pub"));
        write_file(program, kOldBuild);
        // A mode other than the default, so a test can check that installing keeps the program's
        // permissions.
        fs::permissions(program, fs::perms(0750));
    }

    // Writes the bytes to a scratch file and signs them with `key`, with a trusted comment. It
    // returns the signature file's text. Each call overwrites the scratch files of the previous
    // one.
    std::string sign(const std::string& bytes, const fs::path& key) {
        write_file(dir / "to-sign", bytes);
        auto r = run_process({"minisign", "-S", "-s", key.string(), "-m", (dir / "to-sign").string(), "-x",
                              (dir / "to-sign.minisig").string(), "-t", "quillory 0.3.0"});
        EXPECT_EQ(r.status, 0) << r.err;
        return read_file(dir / "to-sign.minisig");
    }

    // Serves `build` with `signature` under version 0.3.0.
    void publish(const std::string& build, std::optional<std::string> signature) {
        nlohmann::json platform{{"url", host.url("/download/quillory")}};
        // With no signature the key is left out of the manifest entirely, which the "no signature"
        // case needs.
        if (signature) platform["signature"] = *signature;
        nlohmann::json manifest{{"version", "0.3.0"},
                                {"notes", "Faster saves."},
                                {"pub_date", "2026-12-01T00:00:00Z"},
                                {"platforms", {{"linux-x86_64", platform}}}};
        host.reply("GET", "/latest.json", 200, manifest.dump());
        host.reply("GET", "/download/quillory", 200, build, "application/octet-stream");
    }

    // Fields are the manifest URL list, the base64 public key and the running version 0.2.10,
    // which is older than the published 0.3.0.
    updater::Config config() const { return {{host.url("/latest.json")}, pubkey, "0.2.10"}; }

    // Lists every name in the program's folder, so tests can show that no staging or backup files
    // stay behind.
    std::vector<std::string> folder() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(program.parent_path())) names.push_back(e.path().filename().string());
        return names;
    }
};

}  // namespace

TEST(Updater, OnlyHttpsOrLoopbackHttp) {
    struct Case {
        const char* url;
        bool ok;
    };
    // HTTPS is accepted for any host, in any letter case. Plain HTTP is accepted only for loopback
    // hosts: 127.x.x.x, localhost and [::1]. A loopback address hidden in a longer host name, in
    // user info or in a fragment does not count.
    const std::vector<Case> cases = {
        {"https://releases.example.com/latest.json", true}, {"HTTPS://releases.example.com/x", true},
        {"http://127.0.0.1:8080/latest.json", true},       {"http://127.9.9.9/x", true},
        {"http://localhost/x", true},                       {"http://[::1]:99/x", true},
        {"http://releases.example.com/latest.json", false}, {"http://127.0.0.1.example.com/x", false},
        {"http://user@evil.example/x", false},              {"http://evil.example#@127.0.0.1/", false},
        {"ftp://127.0.0.1/x", false},                       {"file:///tmp/x", false},
        {"releases.example.com/latest.json", false},
    };
    for (const auto& c : cases) EXPECT_EQ(updater::check_url(c.url).has_value(), c.ok) << c.url;
}

TEST(Updater, VersionOrder) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Expected order: components compare as numbers ("2.0.0" is before "10.0.0"), and a leading v
    // is ignored. A missing component counts as zero, a prerelease comes before its release, and
    // build metadata after + is ignored.
    const std::vector<Case> cases = {
        {"0.3.0", "0.2.10", 1}, {"0.2.10", "0.2.9", 1},   {"0.2.10", "0.2.10", 0}, {"v1.0.0", "1.0.0", 0},
        {"1.0", "1.0.0", 0},    {"1.0.0-beta.2", "1.0.0", -1}, {"1.0.0-beta.2", "1.0.0-beta.1", 1},
        {"2.0.0", "10.0.0", -1}, {"1.0.0+build5", "1.0.0", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(updater::compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(Updater, CheckReadsTheManifest) {
    Release r;
    r.publish(kNewBuild, r.sign(kNewBuild, r.seckey));
    // The result is an error or an optional update; the optional is empty when nothing newer is
    // published.
    auto found = updater::check(r.config(), std::chrono::seconds(5));
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->version, "0.3.0");
    EXPECT_EQ((*found)->body, "Faster saves.");
    EXPECT_EQ((*found)->date, "2026-12-01T00:00:00Z");
    EXPECT_EQ((*found)->current_version, "0.2.10");
    EXPECT_EQ((*found)->url, r.host.url("/download/quillory"));

    auto current = r.config();
    current.current_version = "0.3.0";
    // The same version as the one published is no update: the check succeeds with an empty
    // optional rather than failing.
    auto none = updater::check(current, std::chrono::seconds(5));
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(*none);

    struct Bad {
        const char* body;
        int status;
        const char* error;
    };
    const std::vector<Bad> bad = {
        {"not json", 200, "the update manifest is not JSON"},
        {R"({"notes":"x"})", 200, "the update manifest names no version"},
        {R"({"version":"9.0.0","platforms":{"windows-x86_64":{"url":"https://x"}}})", 200,
         "the update manifest has no build for linux-x86_64"},
        {"", 404, "the update manifest answered with status 404"},
    };
    // Each case serves a broken manifest and expects the exact error text, without any update
    // being offered.
    for (const auto& b : bad) {
        r.host.reply("GET", "/latest.json", b.status, b.body);
        auto result = updater::check(r.config(), std::chrono::seconds(5));
        ASSERT_FALSE(result) << b.body;
        EXPECT_EQ(result.error(), b.error);
    }
}

TEST(Updater, ASilentHostTimesOutAndAPlainHttpHostIsNeverAsked) {
    RawServer silent;  // accepts nothing, answers nothing
    updater::Config cfg{{silent.url("/latest.json")}, "", "0.2.10"};
    // A short timeout keeps the test fast; the error text comes from the HTTP client's send
    // failure.
    auto result = updater::check(cfg, std::chrono::milliseconds(300));
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("error sending request"), std::string::npos) << result.error();

    // A plain-HTTP host that is not loopback is refused before any connection, so no server is
    // needed here.
    auto refused = updater::check({{"http://releases.example.com/latest.json"}, "", "0.2.10"}, std::chrono::seconds(1));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "updates are only fetched over HTTPS: http://releases.example.com/latest.json");
}

TEST(Updater, AProperlySignedBuildReplacesTheProgramWhichThenRuns) {
    Release r;
    r.publish(kNewBuild, r.sign(kNewBuild, r.seckey));
    auto update = updater::check(r.config(), std::chrono::seconds(5));
    ASSERT_TRUE(update && *update);

    std::vector<std::string> events;
    uint64_t received = 0;
    // Records the order of event kinds; all Progress events collapse to one entry, because the
    // number of chunks can vary.
    auto done = updater::download_and_install(r.config(), **update, r.program, [&](const updater::DownloadEvent& e) {
        switch (e.kind) {
            case updater::DownloadEvent::Kind::Started:
                events.push_back("Started " + std::to_string(e.content_length.value_or(0)));
                break;
            case updater::DownloadEvent::Kind::Progress:
                received += e.chunk_length;
                // back() needs an earlier entry, which the Started event provides.
                if (events.back() != "Progress") events.push_back("Progress");
                break;
            case updater::DownloadEvent::Kind::Finished:
                events.push_back("Finished");
                break;
        }
    });
    ASSERT_TRUE(done) << done.error();
    // Started reports the build's full size as its content length, and the chunk lengths add up to
    // the same size.
    EXPECT_EQ(events, (std::vector<std::string>{"Started " + std::to_string(std::string(kNewBuild).size()), "Progress", "Finished"}));
    EXPECT_EQ(received, std::string(kNewBuild).size());

    // One argument containing spaces must arrive as a single argument.
    auto run = run_process({r.program.string(), "with spaces"});
    EXPECT_EQ(run.out, "new build with spaces\n");
    EXPECT_EQ(fs::status(r.program).permissions(), fs::perms(0750));
    EXPECT_EQ(r.folder(), std::vector<std::string>{"quillory"});
}

TEST(Updater, RefusedBuildsLeaveTheProgramAndItsFolderAlone) {
    Release r;
    TempDir other_dir;
    // A second key pair in another folder, used to sign with a key the configuration does not
    // trust.
    ASSERT_EQ(run_process({"minisign", "-G", "-W", "-p", (other_dir / "o.pub").string(), "-s", (other_dir / "o.key").string()}).status, 0);

    struct Case {
        const char* what;
        std::string build;
        std::optional<std::string> signature;
        std::string error;
    };
    const std::string good_sig = r.sign(kNewBuild, r.seckey);
    const std::vector<Case> cases = {
        {"a tampered build", std::string(kNewBuild) + "rm -rf ~\n", good_sig,
         "the signature does not match the downloaded file; the update was not installed"},
        {"no signature", kNewBuild, std::nullopt, "the update has no signature; it was not installed"},
        {"another key's signature", kNewBuild, r.sign(kNewBuild, other_dir / "o.key"),
         "the signature was made by another key; the update was not installed"},
    };
    for (const auto& c : cases) {
        r.publish(c.build, c.signature);
        auto update = updater::check(r.config(), std::chrono::seconds(5));
        ASSERT_TRUE(update && *update) << c.what;
        auto done = updater::download_and_install(r.config(), **update, r.program, [](const updater::DownloadEvent&) {});
        ASSERT_FALSE(done) << c.what;
        EXPECT_EQ(done.error(), c.error) << c.what;
        // After each refusal the old build is still in place, and no extra file is left in its
        // folder.
        EXPECT_EQ(read_file(r.program), kOldBuild) << c.what;
        EXPECT_EQ(r.folder(), std::vector<std::string>{"quillory"}) << c.what;
    }
}

TEST(Updater, AnInterruptedDownloadLeavesNothing) {
    Release r;
    // The host promises a megabyte, sends a little and hangs up.
    RawServer cut([](const std::string&) {
        // The reply promises 1048576 bytes, sends only a few and closes, so the download ends
        // short.
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\nConnection: close\r\n\r\n#!/bin/sh\necho half");
    });
    // The update is built directly, skipping check: version, two absent fields, current version,
    // the cut-off URL and a valid signature for the full build.
    updater::Update update{"0.3.0", std::nullopt, std::nullopt, "0.2.10", cut.url("/download/quillory"),
                           r.sign(kNewBuild, r.seckey)};
    bool finished = false;
    auto done = updater::download_and_install(r.config(), update, r.program, [&](const updater::DownloadEvent& e) {
        // Finished must never be reported for a download that ended early.
        finished = finished || e.kind == updater::DownloadEvent::Kind::Finished;
    });
    ASSERT_FALSE(done);
    EXPECT_FALSE(finished);
    EXPECT_EQ(read_file(r.program), kOldBuild);
    EXPECT_EQ(r.folder(), std::vector<std::string>{"quillory"});

    // A build address over plain HTTP elsewhere is refused before anything is fetched.
    update.url = "http://releases.example.com/quillory";
    // The URL check happens before any download, so nothing is fetched and no event is needed.
    auto refused = updater::download_and_install(r.config(), update, r.program, [](const updater::DownloadEvent&) {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "updates are only fetched over HTTPS: http://releases.example.com/quillory");
}
