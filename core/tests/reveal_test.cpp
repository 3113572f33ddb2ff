// reveal_in_file_manager against a stand-in file manager on a private session bus,
// and its fallback to xdg-open (a recording stub) when no file manager answers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "commands/file/file.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace quillory_lib::commands::file;
using quillory_test::read_file;
using quillory_test::TempDir;
using quillory_test::write_file;

extern char** environ;

namespace {

// Resolved from this source file's location, so the test finds session.conf and
// fake_file_manager.py whatever the working folder is.
const fs::path kDbusFixtures = fs::path(__FILE__).parent_path() / "fixtures" / "dbus";

// A child whose first line of output we wait for; killed with the object.
class Child {
public:
    // The pipe's write end becomes the child's stdout through dup2, which leaves fd 1 without
    // O_CLOEXEC while both pipe ends themselves close on exec. The parent then closes its write
    // end, so a read here sees end of file once the child exits. Throws when the pipe or the spawn
    // fails.
    Child(std::vector<std::string> argv, std::vector<std::string> extra_env = {}) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<std::string> env_text;
        // An extra entry replaces an inherited one of the same name: with both, the child
        // would read whichever comes first.
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            // The name keeps its '=', so that "PATH=" matches an extra "PATH=..." but not
            // "PATHEXT=...".
            const auto name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const auto& x : extra_env) replaced = replaced || std::string_view(x).starts_with(name);
            if (!replaced) env_text.emplace_back(entry);
        }
        for (auto& e : extra_env) env_text.push_back(e);
        std::vector<char*> env;
        for (auto& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);
        // posix_spawn does no PATH search, so argv[0] must be a full path, as every caller here
        // gives.
        const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
        if (rc != 0) throw std::runtime_error("spawn " + argv[0]);
    }
    ~Child() { stop(); }
    // Can be called more than once: pid_ and out_ drop to -1, so a later call or the destructor
    // does nothing. waitpid reaps the child after SIGTERM, so no zombie is left.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }
    // Reads a byte at a time, so nothing past the newline is taken from the pipe. Gives nullopt on
    // timeout, end of file or a read error.
    std::optional<std::string> first_line(int timeout_ms = 10000) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            // A quiet 100 ms slice or an interrupted poll only loops again until the deadline.
            if (::poll(&p, 1, 100) <= 0) continue;
            char c;
            if (::read(out_, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return line;
            line += c;
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// Sets an environment variable for the test's length.
class ScopedEnv {
public:
    // name_ keeps the pointer itself, so `name` must outlive this object; every use here passes a
    // string literal.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// An xdg-open that records its arguments, one per line, and fails as some do.
fs::path make_xdg_open_stub(const fs::path& bin, const fs::path& log) {
    fs::create_directories(bin);
    const fs::path stub = bin / "xdg-open";
    // Exit 3 lets the fallback test show that a failing xdg-open still leaves
    // reveal_in_file_manager returning success.
    write_file(stub, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() + "'; done\nexit 3\n");
    ::chmod(stub.c_str(), 0755);
    return stub;
}

class RevealTest : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(dir_ / "book" / "a b.md", "x");
        fs::create_directories(dir_ / "book" / "Ünïcode folder");
        // --print-address=1 writes the bus address to the pipe. --nofork keeps the daemon as this
        // very pid, so SIGTERM in stop reaches it.
        bus_.emplace(std::vector<std::string>{"/usr/bin/dbus-daemon", "--config-file=" + (kDbusFixtures / "session.conf").string(),
                                              "--print-address=1", "--nofork"});
        // Waiting for the address means the bus is up before any test connects to it.
        const auto address = bus_->first_line();
        ASSERT_TRUE(address) << "no private bus";
        address_ = *address;
        // The stub runs only in tests that put dir_/bin first on PATH.
        make_xdg_open_stub(dir_ / "bin", dir_ / "xdg-open.log");
    }

    TempDir dir_;
    std::optional<Child> bus_;
    std::string address_;
};

TEST_F(RevealTest, AsksTheFileManagerToSelectTheEntry) {
    const fs::path log = dir_ / "file-manager.log";
    Child manager({"/usr/bin/python3", (kDbusFixtures / "fake_file_manager.py").string(), log.string()},
                  {"DBUS_SESSION_BUS_ADDRESS=" + address_});
    ASSERT_EQ(manager.first_line(), "ready");
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address_);
    // The stub is on PATH here so that a fallback would leave a log; the last check expects that
    // log to be absent.
    ScopedEnv path("PATH", (dir_ / "bin").string() + ":" + std::getenv("PATH"));

    ASSERT_TRUE(reveal_in_file_manager((dir_ / "book" / "a b.md").string()));
    ASSERT_TRUE(reveal_in_file_manager((dir_ / "book" / "Ünïcode folder").string()));
    // A relative path is taken from the working folder.
    const fs::path before = fs::current_path();
    // The working folder is restored before ASSERT_TRUE, so a failure does not leave it changed
    // for later tests.
    fs::current_path(dir_ / "book");
    const auto relative = reveal_in_file_manager("a b.md");
    fs::current_path(before);
    ASSERT_TRUE(relative);

    // The space in "a b.md" is percent-encoded as %20.
    const std::string file_uri = "file://" + (dir_ / "book").string() + "/a%20b.md";
    std::vector<nlohmann::json> calls;
    std::istringstream lines(read_file(log));
    for (std::string line; std::getline(lines, line);) calls.push_back(nlohmann::json::parse(line));
    // The fake manager logs one JSON line per call, so three reveals give three lines.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], (nlohmann::json{{"uris", {file_uri}}, {"startup_id", ""}}));
    // Ü and ï are percent-encoded byte by byte from their UTF-8 forms.
    EXPECT_EQ(calls[1]["uris"][0], "file://" + (dir_ / "book").string() + "/%C3%9Cn%C3%AFcode%20folder");
    // The relative "a b.md", taken from the book folder, gives the same URI as the absolute path.
    EXPECT_EQ(calls[2]["uris"][0], file_uri);
    EXPECT_FALSE(fs::exists(dir_ / "xdg-open.log"));
}

TEST_F(RevealTest, FallsBackToOpeningTheFolder) {
    ScopedEnv path("PATH", (dir_ / "bin").string() + ":" + std::getenv("PATH"));
    {
        // Nobody owns the name on this bus, and the bus starts nothing.
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address_);
        // The fallback opens the entry's parent folder, not the file.
        ASSERT_TRUE(reveal_in_file_manager((dir_ / "book" / "a b.md").string()));
    }
    {
        // With this address no bus can be reached at all, so the fallback is taken without asking.
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        ASSERT_TRUE(reveal_in_file_manager((dir_ / "book" / "Ünïcode folder").string()));
    }
    // Both fallbacks log the book folder, including the one for the folder entry, which is opened
    // through its parent.
    EXPECT_EQ(read_file(dir_ / "xdg-open.log"), "file://" + (dir_ / "book").string() + "\n" + "file://" +
                                                    (dir_ / "book").string() + "\n");
}

TEST_F(RevealTest, ErrorsWhenNothingCanBeStartedOrTheEntryIsMissing) {
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // The folder put on PATH does not exist, so xdg-open cannot be found and the spawn fails with
    // ENOENT.
    ScopedEnv path("PATH", (dir_ / "empty-bin").string());
    const auto r = reveal_in_file_manager((dir_ / "book" / "a b.md").string());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "IO error: No such file or directory (os error 2)");

    // An entry that does not exist is reported as not found before any launch is tried.
    const auto missing = reveal_in_file_manager((dir_ / "book" / "none.md").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), "File not found: " + (dir_ / "book" / "none.md").string());
    // A Windows-style path is refused by kind, not by a message.
    EXPECT_EQ(reveal_in_file_manager("C:\\Windows\\x").error().kind, quillory_lib::AppError::Kind::PathNotAllowed);
}

}  // namespace
