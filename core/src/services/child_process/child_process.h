// The one way the core starts outside programs (Pandoc, the agent CLI, detection
// probes): an argument vector, never a shell; output captured up to a cap or streamed
// chunk by chunk; an optional time limit after which the whole process group is ended;
// cancellation from another thread.
//
// Contract:
// - `program` holding a "/" names that file (a relative one is taken from the folder the
//   child starts in); a bare name is looked up on the app's PATH (not a PATH given in
//   `env`). An empty name fails to start with ENOENT.
// - The child gets only fds 0..2; every other descriptor of the process is closed in
//   it, its signal mask is empty and SIGPIPE is back at its default. It leads a process
//   group of its own, so a time limit or a cancel reaches what it started too.
// - Standard input is /dev/null unless the run writes `stdin_data` (then closed) or the
//   caller keeps a pipe (`Stdin::Pipe`) and writes with `Child::write_stdin`.
// - A write to a child that stopped reading gives EPIPE in `Outcome::stdin_error`; it
//   never raises SIGPIPE in this process.
// - Once the child itself has exited, output already in the pipes is taken and the run
//   ends: descendants that keep the pipes open do not hold it.
// - A time limit or a cancel sends SIGTERM to the group, then SIGKILL after
//   `kill_grace`; the outcome is then `TimedOut` or `Cancelled`, never a success.
// - Output past a cap is read and dropped (the child never blocks on a full pipe) and
//   the outcome says it was truncated; sinks still see every chunk.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace quillory_lib::services::child_process {

struct Command {
    std::string program;
    std::vector<std::string> args;  // after the program name, passed as they are
    std::optional<std::filesystem::path> working_dir;
    std::vector<std::pair<std::string, std::string>> env;  // set over the app's environment
};

// A failure to start the child or to follow it; `code` is the errno value.
struct RunError {
    enum class Stage { Spawn, Wait };
    Stage stage = Stage::Spawn;
    int code = 0;
    bool not_found() const { return stage == Stage::Spawn && code == ENOENT; }
    // The system's text with its code, e.g. "No such file or directory (os error 2)".
    std::string text() const;
};

// Receives each piece of output as it arrives (on the thread that waits).
using Sink = std::function<void(std::string_view chunk)>;

inline constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

struct RunOptions {
    std::optional<std::string> stdin_data;  // written whole, then stdin is closed
    std::size_t stdout_cap = kUnlimited;
    std::size_t stderr_cap = kUnlimited;
    Sink on_stdout;
    Sink on_stderr;
    std::optional<std::chrono::milliseconds> time_limit;
    std::chrono::milliseconds kill_grace{2000};
    std::stop_token cancel;
};

struct Outcome {
    enum class End { Exited, Signalled, TimedOut, Cancelled };
    End end = End::Exited;
    int exit_code = -1;  // when Exited
    int signal = 0;      // when Signalled (also the signal that ended a timed-out run)
    std::string stdout_data;
    std::string stderr_data;
    bool stdout_truncated = false;
    bool stderr_truncated = false;
    int stdin_error = 0;  // errno of a failed write of `stdin_data`, 0 when it went whole

    bool success() const { return end == End::Exited && exit_code == 0; }
};

enum class Stdin { Null, Pipe };

// A started child. `wait` must be called once (the destructor kills and reaps a child
// that was never waited for). `write_stdin` and `close_stdin` may be called from
// another thread while `wait` runs, when no `stdin_data` was given to it.
class Child {
public:
    static std::expected<Child, RunError> spawn(const Command& command, Stdin stdin_mode);

    Child(Child&&) noexcept;
    Child& operator=(Child&&) = delete;
    Child(const Child&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }
    // Blocking write of the whole text; answers 0 or the errno (EPIPE when the child
    // stopped reading, EBADF when stdin is not a pipe or was closed).
    int write_stdin(std::string_view data);
    void close_stdin();

    std::expected<Outcome, RunError> wait(const RunOptions& options);

private:
    Child() = default;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
    int stdin_fd_ = -1;
    bool reaped_ = false;
    std::unique_ptr<std::mutex> stdin_lock_ = std::make_unique<std::mutex>();
};

// Starts the child, feeds it, waits for it and collects what it printed.
std::expected<Outcome, RunError> run(const Command& command, const RunOptions& options = {});

// Cuts streamed output into lines: each complete line (without its "\n", a trailing
// "\r" kept) goes to `on_line`; `finish` hands over an unterminated last line.
class LineSplitter {
public:
    explicit LineSplitter(std::function<void(std::string_view line)> on_line) : on_line_(std::move(on_line)) {}
    void feed(std::string_view chunk);
    void finish();

private:
    std::function<void(std::string_view)> on_line_;
    std::string pending_;
};

}  // namespace quillory_lib::services::child_process
