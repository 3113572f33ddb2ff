// The child-process runner against real programs: argument vectors, exit and signal
// outcomes, stdin feeding and EPIPE, caps, time limits and cancels that end the whole
// group, descendants that keep the pipes open, descriptor hygiene and streaming.
#include "services/child_process/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "test_support.h"

namespace cp = quillory_lib::services::child_process;
using End = cp::Outcome::End;
using namespace std::chrono_literals;

namespace {

// The script runs under /bin/sh -c. The "sh" argument fills $0, so any extra arguments become $1,
// $2 and so on.
cp::Command sh(const std::string& script, std::vector<std::string> extra = {}) {
    cp::Command c{"/bin/sh", {"-c", script, "sh"}, {}, {}};
    for (auto& e : extra) c.args.push_back(std::move(e));
    return c;
}

// Polls for up to about 4 seconds (200 tries, 20 ms apart). kill with signal 0 only tests whether
// the pid exists, and ESRCH means it no longer does.
bool process_gone(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        // A killed orphan may linger as a zombie until init reaps it.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // In /proc/<pid>/stat the state letter follows the parenthesised command name, so ") Z "
        // marks a zombie, which counts as ended.
        if (text.find(") Z ") != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

}  // namespace

TEST(ChildProcess, ExitCodesSignalsAndCapturedStreams) {
    struct Case {
        const char* script;
        End end;
        int code;
        int signal;
        const char* out;
        const char* err;
    } cases[] = {
        {"printf out; printf err >&2", End::Exited, 0, 0, "out", "err"},
        {"printf 'a\\nb\\n'; exit 3", End::Exited, 3, 0, "a\nb\n", ""},
        {"printf partial; kill -9 $$", End::Signalled, -1, SIGKILL, "partial", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // A signalled child reports exit_code -1 and still keeps the output it wrote before the
        // kill.
        auto outcome = cp::run(sh(c.script));
        ASSERT_TRUE(outcome.has_value()) << outcome.error().text();
        EXPECT_EQ(outcome->end, c.end);
        EXPECT_EQ(outcome->exit_code, c.code);
        EXPECT_EQ(outcome->signal, c.signal);
        EXPECT_EQ(outcome->stdout_data, c.out);
        EXPECT_EQ(outcome->stderr_data, c.err);
        // success() is expected only for a normal exit with code 0.
        EXPECT_EQ(outcome->success(), c.end == End::Exited && c.code == 0);
    }
}

TEST(ChildProcess, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
    const std::vector<std::string> args = {"two words", "$HOME", "a;b", "'q'", "", "中文"};
    // printf reuses the "[%s]" format for every remaining argument. Each argument therefore shows
    // up bracketed and unchanged, and the empty one shows as "[]".
    cp::Command c{"printf", {"[%s]"}, {}, {}};
    c.args.insert(c.args.end(), args.begin(), args.end());
    auto outcome = cp::run(c);  // a bare name, found on PATH
    ASSERT_TRUE(outcome.has_value()) << outcome.error().text();
    EXPECT_EQ(outcome->stdout_data, "[two words][$HOME][a;b]['q'][][中文]");
}

TEST(ChildProcess, StartFailuresNameTheSystemError) {
    quillory_test::TempDir dir;
    const auto plain = dir / "not-executable";
    quillory_test::write_file(plain, "#!/bin/sh\necho hi\n");
    ::chmod(plain.c_str(), 0644);
    struct Case {
        std::string program;
        int code;
        const char* text;
    } cases[] = {
        {"quillory-no-such-program-here", ENOENT, "No such file or directory (os error 2)"},
        {(dir / "missing").string(), ENOENT, "No such file or directory (os error 2)"},
        {"", ENOENT, "No such file or directory (os error 2)"},
        {plain.string(), EACCES, "Permission denied (os error 13)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        // Every case fails at the Spawn stage with the errno kept in code. text() renders the
        // system message followed by "(os error N)", and an empty program name also gives ENOENT.
        auto outcome = cp::run({c.program, {"--version"}, {}, {}});
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().stage, cp::RunError::Stage::Spawn);
        EXPECT_EQ(outcome.error().code, c.code);
        EXPECT_EQ(outcome.error().not_found(), c.code == ENOENT);
        EXPECT_EQ(outcome.error().text(), c.text);
    }
}

TEST(ChildProcess, StdinIsFedWholeWhileBothOutputsDrain) {
    // More than any pipe holds in each direction at once: a runner that wrote first and
    // read afterwards would deadlock here.
    std::string big(3 * 1024 * 1024, 'x');
    // Puts a newline every 4097 bytes so tee gets lines. tee /dev/stderr copies stdin to both
    // stdout and stderr, so each captured output must equal the full 3 MiB.
    for (std::size_t i = 0; i < big.size(); i += 4097) big[i] = '\n';
    cp::RunOptions options;
    options.stdin_data = big;
    auto outcome = cp::run(sh("tee /dev/stderr"), options);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().text();
    EXPECT_TRUE(outcome->success());
    // A stdin_error of 0 means every byte of stdin_data was written without error.
    EXPECT_EQ(outcome->stdin_error, 0);
    EXPECT_EQ(outcome->stdout_data, big);
    EXPECT_EQ(outcome->stderr_data, big);
}

TEST(ChildProcess, WithoutStdinDataTheChildReadsAnEmptyInput) {
    // Without stdin_data, cat sees end of input at once, and an explicit empty string behaves the
    // same way.
    auto outcome = cp::run(sh("cat; echo end"));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->stdout_data, "end\n");

    cp::RunOptions empty;
    empty.stdin_data = "";
    outcome = cp::run(sh("cat; echo end"), empty);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->stdout_data, "end\n");
}

TEST(ChildProcess, AChildThatStopsReadingGivesEpipeNotADeadProgram) {
    cp::RunOptions options;
    options.stdin_data = std::string(4 * 1024 * 1024, 'y');
    // exec 0<&- closes the shell's stdin straight away, so writing the 4 MiB fails with EPIPE.
    // That failure is reported in stdin_error while the run still succeeds with the child's own
    // exit status.
    auto outcome = cp::run(sh("exec 0<&-; printf gone"), options);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().text();
    EXPECT_EQ(outcome->stdin_error, EPIPE);
    EXPECT_EQ(outcome->stdout_data, "gone");
    EXPECT_TRUE(outcome->success());
}

TEST(ChildProcess, OutputPastTheCapIsDroppedButStillStreamed) {
    cp::RunOptions options;
    // Caps bound only what is kept: stdout keeps 1000 of the 300000 bytes and stderr keeps none.
    // on_stdout still sees every byte, and both truncated flags are set.
    options.stdout_cap = 1000;
    options.stderr_cap = 0;
    std::size_t streamed = 0;
    options.on_stdout = [&](std::string_view chunk) { streamed += chunk.size(); };
    auto outcome = cp::run(sh("head -c 300000 /dev/zero; echo warn >&2"), options);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->success());
    EXPECT_EQ(outcome->stdout_data.size(), 1000u);
    EXPECT_TRUE(outcome->stdout_truncated);
    EXPECT_EQ(streamed, 300000u);
    EXPECT_EQ(outcome->stderr_data, "");
    EXPECT_TRUE(outcome->stderr_truncated);
}

TEST(ChildProcess, WorkingFolderAndEnvironmentAdditions) {
    quillory_test::TempDir dir;
    // ${QUILLORY_T2-unset} prints "unset" when that variable is absent from the child's
    // environment. QUILLORY_T1 comes from the env additions and keeps its inner blank.
    cp::Command c = sh("pwd; printf '%s|%s' \"$QUILLORY_T1\" \"${QUILLORY_T2-unset}\"");
    c.working_dir = dir.path();
    c.env = {{"QUILLORY_T1", "one two"}, {"PATH", "/usr/bin:/bin"}};
    auto outcome = cp::run(c);
    ASSERT_TRUE(outcome.has_value());
    // pwd is compared with the canonical form of the temporary folder, so a temporary folder
    // reached through a link still matches.
    EXPECT_EQ(outcome->stdout_data, std::filesystem::canonical(dir.path()).string() + "\none two|unset");
}

TEST(ChildProcess, ATimeLimitEndsTheWholeGroupAndTheRunFails) {
    struct Case {
        const char* name;
        std::string script;
    } cases[] = {
        {"obeys SIGTERM", "sleep 600 & echo $!; wait"},
        // An ignored SIGTERM is inherited by the sleeper too: only SIGKILL ends them.
        {"ignores SIGTERM", "trap '' TERM; sleep 600 & echo $!; wait; wait"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cp::RunOptions options;
        // After 300 ms the run counts as timed out. The second case ends only if SIGKILL follows
        // the ignored SIGTERM after the 200 ms grace, and the sleeper must go with it.
        options.time_limit = 300ms;
        options.kill_grace = 200ms;
        auto outcome = cp::run(sh(c.script), options);
        ASSERT_TRUE(outcome.has_value()) << outcome.error().text();
        EXPECT_EQ(outcome->end, End::TimedOut);
        EXPECT_FALSE(outcome->success());
        // stdout holds the pid followed by a newline; stoi stops reading at the newline.
        const pid_t sleeper = std::stoi(outcome->stdout_data);
        EXPECT_TRUE(process_gone(sleeper)) << "the grandchild outlived the time limit";
    }
}

TEST(ChildProcess, ACancelFromAnotherThreadEndsTheRun) {
    std::stop_source stop;
    std::promise<void> started;
    cp::RunOptions options;
    options.cancel = stop.get_token();
    // The callback can run for many chunks. The mutable once flag makes it set the promise only on
    // the first chunk, since a second set_value on the same promise throws.
    options.on_stdout = [&, once = true](std::string_view) mutable {
        if (std::exchange(once, false)) started.set_value();
    };
    auto running = std::async(std::launch::async, [&] { return cp::run(sh("echo started; sleep 600"), options); });
    // Waiting for the first output ensures the child is running before the stop is requested.
    started.get_future().wait();
    stop.request_stop();
    auto outcome = running.get();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->end, End::Cancelled);
    // A cancel ends the child with SIGTERM and keeps the output already read.
    EXPECT_EQ(outcome->signal, SIGTERM);
    EXPECT_EQ(outcome->stdout_data, "started\n");
}

TEST(ChildProcess, ADescendantHoldingThePipesDoesNotHoldTheRun) {
    // The backgrounded sleep inherits the stdout and stderr pipes and keeps them open after sh
    // exits. wait must therefore return on sh's exit, not on the pipes closing.
    auto child = cp::Child::spawn(sh("sleep 600 & echo done"), cp::Stdin::Null);
    ASSERT_TRUE(child.has_value());
    const pid_t group = child->pid();
    auto outcome = child->wait({});
    ::kill(-group, SIGKILL);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->success());
    EXPECT_EQ(outcome->stdout_data, "done\n");
}

TEST(ChildProcess, OnlyTheStandardDescriptorsReachTheChild) {
    // Descriptors 0 to 2 are already taken, so this one lands at 3 or above. Without close-on-exec
    // it reaches the child unless the runner shuts it.
    const int leaky = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    ASSERT_GE(leaky, 3);
    const auto fd = std::to_string(leaky);
    // $$ is the child shell's own pid, so /proc/$$/fd/N checks the child's descriptor table, not
    // the test's.
    auto outcome = cp::run(sh("if [ -e /proc/$$/fd/" + fd + " ]; then echo leaked; else echo clean; fi"));
    ::close(leaky);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->stdout_data, "clean\n");
}

TEST(ChildProcess, ALongRunningChildIsFedAndReadLineByLine) {
    auto child = cp::Child::spawn({"cat", {}, {}, {}}, cp::Stdin::Pipe);
    ASSERT_TRUE(child.has_value());
    std::vector<std::string> lines;
    std::mutex lock;
    std::condition_variable arrived;
    cp::LineSplitter splitter([&](std::string_view line) {
        std::lock_guard guard(lock);
        lines.emplace_back(line);
        arrived.notify_all();
    });
    cp::RunOptions options;
    options.on_stdout = [&](std::string_view chunk) { splitter.feed(chunk); };
    // wait runs on another thread so that this thread can keep writing to stdin while the output
    // is being read.
    auto waiting = std::async(std::launch::async, [&] { return child->wait(options); });

    // Each answer arrives before the next question is sent.
    for (const char* question : {"first", "second"}) {
        EXPECT_EQ(child->write_stdin(std::string(question) + "\n"), 0);
        std::unique_lock guard(lock);
        // Waits at most 10 s, under the lock, for the echoed question to become the last line. A
        // miss fails the test instead of hanging it.
        ASSERT_TRUE(arrived.wait_for(guard, 10s, [&] { return !lines.empty() && lines.back() == question; }));
    }
    EXPECT_EQ(child->write_stdin("tail without newline"), 0);
    // Closing stdin gives cat end of input, so cat exits and the waiting thread returns.
    child->close_stdin();
    auto outcome = waiting.get();
    // The final text has no newline, so only finish() delivers it, after the run has ended.
    splitter.finish();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->success());
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "tail without newline"}));
    // Once stdin is closed, further writes return EBADF.
    EXPECT_EQ(child->write_stdin("late"), EBADF);
}

TEST(ChildProcess, LineSplitterJoinsChunksAndKeepsCarriageReturns) {
    std::vector<std::string> lines;
    cp::LineSplitter splitter([&](std::string_view l) { lines.emplace_back(l); });
    // "ab" and "c\n" join into "abc", and the "\r" before "\n" stays in "de\r". The empty chunk
    // adds nothing, the lone "\n" ends an empty line, and "f" stays pending.
    for (const char* chunk : {"ab", "c\nde\r\n", "", "\n", "f"}) splitter.feed(chunk);
    EXPECT_EQ(lines, (std::vector<std::string>{"abc", "de\r", ""}));
    splitter.finish();
    EXPECT_EQ(lines.back(), "f");
    // A second finish with nothing pending emits no line, so the count stays at 4.
    splitter.finish();
    EXPECT_EQ(lines.size(), 4u);
}
