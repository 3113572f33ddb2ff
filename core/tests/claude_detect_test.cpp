// Finding the agent program under a temporary home and PATH with fake programs: which
// candidate wins, what its "--version" gives, a program that hangs, and the answer kept
// for the rest of the process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "commands/claude_bridge.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace cb = quillory_lib::commands::claude_bridge;
using namespace std::chrono_literals;
using quillory_test::TempDir;

// A shell script at `path`, executable unless told otherwise.
void fake_program(const fs::path& path, const std::string& body, bool executable = true) {
    quillory_test::write_file(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
}

// Prints its arguments, so the test sees that only "--version" was passed.
const std::string kEcho = R"(echo "claude 1.0.7 args:$*")";

cb::DetectionPlaces places(const TempDir& t, std::string path_var) {
    return cb::DetectionPlaces{.path_var = std::move(path_var), .home = (t / "home").string(),
                               .system_paths = {(t / "opt" / "claude").string()}};
}

TEST(ClaudeDetect, CandidatesInOrder) {
    TempDir t;
    const fs::path bin = t / "bin";
    fs::create_directories(t / "home");
    // Nothing anywhere.
    EXPECT_EQ(cb::detect_claude_cli(places(t, bin.string())), std::nullopt);

    // The system place alone.
    fake_program(t / "opt" / "claude", "echo system");
    auto found = cb::detect_claude_cli(places(t, bin.string()));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, (t / "opt" / "claude").string());
    EXPECT_EQ(found->version, "system");

    // An nvm install comes before the system places, a home install before nvm.
    fake_program(t / "home" / ".nvm" / "versions" / "node" / "v20.1.0" / "bin" / "claude", "echo nvm");
    EXPECT_EQ(cb::detect_claude_cli(places(t, bin.string()))->version, "nvm");
    fake_program(t / "home" / ".local" / "bin" / "claude", "echo local");
    EXPECT_EQ(cb::detect_claude_cli(places(t, bin.string()))->version, "local");
    fake_program(t / "home" / ".claude" / "local" / "claude", "echo claude-local");
    EXPECT_EQ(cb::detect_claude_cli(places(t, bin.string()))->version, "claude-local");

    // PATH comes first, in its order; a relative or empty entry is never looked in, a
    // folder or a file that may not run is passed over.
    fake_program(t / "relative" / "claude", "echo relative");
    fs::create_directories(t / "dir" / "claude");
    fake_program(t / "noexec" / "claude", "echo noexec", false);
    fake_program(bin / "claude", kEcho);
    const std::string path_var = "::relative:" + (t / "dir").string() + ":" + (t / "noexec").string() + ":" + bin.string();
    const fs::path cwd = fs::current_path();
    fs::current_path(t.path());
    found = cb::detect_claude_cli(places(t, path_var));
    fs::current_path(cwd);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, (bin / "claude").string());
    EXPECT_EQ(found->version, "claude 1.0.7 args:--version");
}

TEST(ClaudeDetect, VersionOnlyFromAClearAnswer) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> version;
    };
    const std::vector<Case> cases = {
        {"trimmed", "printf '  2.0.1 (Claude Code)\\r\\n\\n'", "2.0.1 (Claude Code)"},
        {"failing", "echo 9.9; exit 1", std::nullopt},
        {"silent", "exit 0", std::nullopt},
        {"blank", "echo '   '", std::nullopt},
        {"stderr only", "echo 1.0 >&2", std::nullopt},
        {"invalid bytes", "printf 'v\\377'", "v\xEF\xBF\xBD"},
        // A program that never answers is cut off; it is still the program found.
        {"hangs", "sleep 30; echo late", std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir t;
        fake_program(t / "bin" / "claude", c.body);
        const auto started = std::chrono::steady_clock::now();
        const auto found = cb::detect_claude_cli(places(t, (t / "bin").string()), 300ms);
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->path, (t / "bin" / "claude").string()) << c.name;
        EXPECT_EQ(found->version, c.version) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.name;
    }
}

TEST(ClaudeDetect, TheFirstAnswerIsKeptForTheProcess) {
    TempDir t;
    fake_program(t / "bin" / "claude", "echo first");
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("PATH", (t / "bin").string().c_str(), 1);
    ::setenv("HOME", (t / "home").string().c_str(), 1);
    cb::ClaudeBridgeState state;
    const auto first = cb::claude_cli_detect(state);
    fs::remove(t / "bin" / "claude");
    const auto again = cb::claude_cli_detect(state);
    cb::ClaudeBridgeState fresh;
    const auto after_removal = cb::claude_cli_detect(fresh);
    ::setenv("PATH", old_path.c_str(), 1);
    ::setenv("HOME", old_home.c_str(), 1);

    ASSERT_TRUE(first);
    EXPECT_EQ(first->version, "first");
    EXPECT_EQ(again, first);
    // A state that never detected looks again; with nothing in the temporary places it
    // may still find a program installed in the system places of this machine.
    if (after_removal) {
        EXPECT_NE(after_removal->path, (t / "bin" / "claude").string());
    }
}

}  // namespace
