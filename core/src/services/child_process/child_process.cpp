/*
 * Runs a program with its stdout and stderr piped back and its stdin either piped or taken from
 * /dev/null, in a process group of its own so that signals reach its descendants too. Child::spawn
 * starts the process, and Child::wait then loops on poll over the output pipes, the stdin feed and
 * a pidfd, watching a cancel token and a deadline. Either of those sends SIGTERM to the group,
 * followed by SIGKILL after a grace period. Once the child has exited, wait reaps it and drains
 * the output up to the caps. run joins spawn and wait, and LineSplitter turns streamed chunks into
 * lines.
 */
#include "services/child_process/child_process.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "models/app_error.h"

// The parent's environment, which environment_with copies for the child.
extern char** environ;

namespace quillory_lib::services::child_process {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at its cancel token (and, without a pidfd, at the child).
constexpr std::chrono::milliseconds kSlice{50};

// Setting the descriptor to -1 makes repeated closes harmless and takes it out of wait's poll set.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void set_nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Blocks SIGPIPE on this thread while writing to a pipe, so a reader that went away
// gives EPIPE instead of ending the program; a SIGPIPE raised meanwhile is consumed.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigset_t pipe_set;
        sigemptyset(&pipe_set);
        sigaddset(&pipe_set, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE already pending on entry is left alone; only one raised while the guard lives
        // is taken in the destructor.
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_set, &old_);
    }
    ~SigpipeGuard() {
        if (!was_pending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                sigset_t pipe_set;
                sigemptyset(&pipe_set);
                sigaddset(&pipe_set, SIGPIPE);
                const timespec zero{0, 0};
                // A zero timeout takes the pending signal without blocking.
                while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
                }
            }
        }
        // The thread's mask is restored only after any SIGPIPE has been taken, so none is
        // delivered on unblocking.
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t old_{};
    bool was_pending_ = false;
};

// Inherited entries whose name matches an addition are dropped and the additions are appended.
// Example: with PATH inherited and the addition {"PATH", "/x"}, the old PATH is left out and
// "PATH=/x" comes last. An entry without "=" is compared by its whole text.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& additions) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const auto name = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(additions.begin(), additions.end(), [&](const auto& a) { return a.first == name; });
        if (!replaced) env.emplace_back(entry);
    }
    for (const auto& [name, value] : additions) env.push_back(name + "=" + value);
    return env;
}

// Answers -1 where the call is missing or fails; wait then checks the child every kSlice instead
// of waiting on the descriptor.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}

// Non-blocking read of whatever is there; false at end of stream or on an error.
bool read_available(int fd, std::string& into, std::size_t cap, bool& truncated, const Sink& sink) {
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            const std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
            // The sink sees every chunk, including bytes past the cap.
            if (sink) sink(chunk);
            // Example: with cap 10, 8 bytes held and a 5-byte chunk, room is 2, so 2 bytes are
            // kept and truncated is set.
            const std::size_t room = into.size() < cap ? cap - into.size() : 0;
            if (chunk.size() > room) truncated = true;
            into.append(chunk.substr(0, std::min(room, chunk.size())));
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        // true means the pipe is drained for now but still open; false sends the caller to close
        // it.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

}  // namespace

std::string RunError::text() const { return os_error_text(code); }

std::expected<Child, RunError> Child::spawn(const Command& command, Stdin stdin_mode) {
    const auto fail = [](int code) { return std::unexpected(RunError{RunError::Stage::Spawn, code}); };
    // An empty program name fails as ENOENT before any pipe is made.
    if (command.program.empty()) return fail(ENOENT);

    std::array<int, 2> out{-1, -1}, err{-1, -1}, in{-1, -1};
    const auto close_all = [&] {
        for (auto* pair : {&out, &err, &in})
            for (int& fd : *pair) close_fd(fd);
    };
    if (pipe2(out.data(), O_CLOEXEC) != 0 || pipe2(err.data(), O_CLOEXEC) != 0 ||
        (stdin_mode == Stdin::Pipe && pipe2(in.data(), O_CLOEXEC) != 0)) {
        const int code = errno;
        close_all();
        return fail(code);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto 0, 1 and 2 clears close-on-exec for the copies, so only these ends reach the new
    // program.
    if (stdin_mode == Stdin::Pipe) posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Descriptors other code opened without close-on-exec must not reach the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (command.working_dir) posix_spawn_file_actions_addchdir_np(&actions, command.working_dir->c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A process group of 0 makes the child lead a new group whose id is its pid, which is what
    // kill(-pid_) targets. An empty signal mask and a default SIGPIPE keep the child from
    // inheriting this process's blocked or ignored SIGPIPE.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const auto& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto env_text = environment_with(command.env);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawnp searches PATH for a bare name, and it reports failure as its return value, not
    // in errno.
    const int rc = posix_spawnp(&pid, command.program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent drops the child's ends; otherwise the output pipes would never reach end of
    // stream.
    close_fd(out[1]);
    close_fd(err[1]);
    close_fd(in[0]);
    if (rc != 0) {
        close_all();
        return fail(rc);
    }

    Child child;
    child.pid_ = pid;
    child.pidfd_ = open_pidfd(pid);
    child.stdout_fd_ = out[0];
    child.stderr_fd_ = err[0];
    child.stdin_fd_ = in[1];
    return child;
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      stdout_fd_(std::exchange(other.stdout_fd_, -1)),
      stderr_fd_(std::exchange(other.stderr_fd_, -1)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      reaped_(std::exchange(other.reaped_, true)),
      stdin_lock_(std::move(other.stdin_lock_)) {}

Child::~Child() {
    if (pid_ > 0 && !reaped_) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    close_fd(pidfd_);
    close_fd(stdout_fd_);
    close_fd(stderr_fd_);
    if (stdin_lock_) {
        std::lock_guard guard(*stdin_lock_);
        close_fd(stdin_fd_);
    }
}

int Child::write_stdin(std::string_view data) {
    // The same lock guards wait's stdin writes and close_stdin, so writes and the close never
    // interleave.
    std::lock_guard guard(*stdin_lock_);
    // Answers 0 on success or the error number; EBADF once stdin is closed or was never piped.
    if (stdin_fd_ < 0) return EBADF;
    SigpipeGuard no_sigpipe;
    while (!data.empty()) {
        const ssize_t n = ::write(stdin_fd_, data.data(), data.size());
        if (n >= 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        // wait makes stdin non-blocking, so a full pipe is waited on with poll until it is
        // writable.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p{stdin_fd_, POLLOUT, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        return errno;
    }
    return 0;
}

void Child::close_stdin() {
    std::lock_guard guard(*stdin_lock_);
    // Closing the write end gives the child end of input.
    close_fd(stdin_fd_);
}

std::expected<Outcome, RunError> Child::wait(const RunOptions& options) {
    Outcome outcome;
    SigpipeGuard no_sigpipe;
    set_nonblocking(stdout_fd_);
    set_nonblocking(stderr_fd_);

    const bool feeding = options.stdin_data.has_value() && stdin_fd_ >= 0;
    std::string_view to_write = feeding ? std::string_view(*options.stdin_data) : std::string_view();
    if (feeding) {
        set_nonblocking(stdin_fd_);
        // Empty stdin data is closed at once, so the child sees end of input.
        if (to_write.empty()) close_stdin();
    }

    enum class Ending { None, TimedOut, Cancelled };
    Ending ending = Ending::None;
    const auto started = Clock::now();
    std::optional<Clock::time_point> deadline;
    if (options.time_limit) deadline = started + *options.time_limit;
    std::optional<Clock::time_point> kill_at;
    bool killed = false;
    int status = 0;
    bool exited = false;

    const auto reap = [&](int flags) -> std::expected<bool, RunError> {
        for (;;) {
            const pid_t r = waitpid(pid_, &status, flags);
            if (r == pid_) return true;
            if (r == 0) return false;
            if (errno == EINTR) continue;
            return std::unexpected(RunError{RunError::Stage::Wait, errno});
        }
    };
    // The first ending sticks, because the check above runs only while ending is None; SIGTERM
    // goes to the group and SIGKILL is scheduled for kill_grace later.
    const auto terminate = [&](Ending why) {
        ending = why;
        ::kill(-pid_, SIGTERM);
        kill_at = Clock::now() + options.kill_grace;
    };

    while (!exited) {
        const auto now = Clock::now();
        if (ending == Ending::None) {
            if (options.cancel.stop_requested()) terminate(Ending::Cancelled);
            else if (deadline && now >= *deadline) terminate(Ending::TimedOut);
        }
        if (kill_at && !killed && Clock::now() >= *kill_at) {
            ::kill(-pid_, SIGKILL);
            killed = true;
        }

        std::vector<pollfd> fds;
        const auto watch = [&](int fd, short events) {
            if (fd >= 0) fds.push_back({fd, events, 0});
        };
        watch(stdout_fd_, POLLIN);
        watch(stderr_fd_, POLLIN);
        // stdin is watched only while bytes remain; descriptors already closed are -1 and are
        // skipped by watch.
        if (feeding && !to_write.empty()) watch(stdin_fd_, POLLOUT);
        watch(pidfd_, POLLIN);

        auto wait_for = std::chrono::milliseconds(-1);
        const auto shorten = [&](std::chrono::milliseconds limit) {
            // -1 stands for waiting without limit; each shorten keeps the smallest wait, and a
            // time already past clamps it to 0.
            if (wait_for.count() < 0 || limit < wait_for) wait_for = std::max(limit, std::chrono::milliseconds(0));
        };
        // A cancel token or a missing pidfd caps each wait at kSlice so both can be checked.
        if (options.cancel.stop_possible() || pidfd_ < 0) shorten(kSlice);
        const auto until = [&](Clock::time_point t) {
            // Rounding up keeps poll from waking just before the deadline and spinning. Example: a
            // deadline 20 ms away with a 50 ms slice waits 20 ms.
            shorten(std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()));
        };
        if (ending == Ending::None && deadline) until(*deadline);
        if (kill_at && !killed) until(*kill_at);

        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait_for.count()));
        // An interrupted poll just starts the loop again.
        if (ready < 0 && errno != EINTR) return std::unexpected(RunError{RunError::Stage::Wait, errno});

        for (const auto& p : fds) {
            if (p.revents == 0) continue;
            if (p.fd == stdout_fd_) {
                if (!read_available(stdout_fd_, outcome.stdout_data, options.stdout_cap, outcome.stdout_truncated,
                                    options.on_stdout))
                    close_fd(stdout_fd_);
            } else if (p.fd == stderr_fd_) {
                if (!read_available(stderr_fd_, outcome.stderr_data, options.stderr_cap, outcome.stderr_truncated,
                                    options.on_stderr))
                    close_fd(stderr_fd_);
            } else if (p.fd == stdin_fd_) {
                std::lock_guard guard(*stdin_lock_);
                const ssize_t n = ::write(stdin_fd_, to_write.data(), to_write.size());
                if (n >= 0) {
                    to_write.remove_prefix(static_cast<std::size_t>(n));
                } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
                    outcome.stdin_error = errno;
                    to_write = {};
                }
                if (to_write.empty()) close_fd(stdin_fd_);
            }
        }

        // The child is first seen ended as a zombie, so the group id it leads cannot
        // belong to anyone else when what is left of the group is killed.
        const bool pid_ready = std::any_of(fds.begin(), fds.end(), [&](const pollfd& p) { return p.fd == pidfd_ && p.revents; });
        if (pidfd_ < 0 || pid_ready) {
            siginfo_t info{};
            // WNOWAIT checks for an exit without reaping, so the child's pid stays reserved while
            // the group is killed below.
            if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | WNOHANG) != 0 && errno != EINTR)
                return std::unexpected(RunError{RunError::Stage::Wait, errno});
            if (info.si_pid == pid_) {
                // After a timeout or cancel, any descendants still in the group are killed too.
                if (ending != Ending::None) ::kill(-pid_, SIGKILL);
                auto state = reap(0);
                if (!state) return std::unexpected(state.error());
                // reap(0) blocks, but only until the exit already seen here is collected.
                exited = *state;
            }
        }
    }
    reaped_ = true;

    // Output the child wrote before it ended is in the pipes now; whatever descendants
    // may still write is not waited for.
    if (stdout_fd_ >= 0)
        read_available(stdout_fd_, outcome.stdout_data, options.stdout_cap, outcome.stdout_truncated, options.on_stdout);
    if (stderr_fd_ >= 0)
        read_available(stderr_fd_, outcome.stderr_data, options.stderr_cap, outcome.stderr_truncated, options.on_stderr);
    close_fd(stdout_fd_);
    close_fd(stderr_fd_);
    // Closes stdin if feeding left it open, for example after an early exit.
    if (feeding) close_stdin();
    close_fd(pidfd_);

    // exit_code is set only for a normal exit and signal only for death by a signal.
    if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    // A timeout or cancel is reported as the ending even when the child then exits by itself.
    switch (ending) {
        case Ending::TimedOut: outcome.end = Outcome::End::TimedOut; break;
        case Ending::Cancelled: outcome.end = Outcome::End::Cancelled; break;
        case Ending::None: outcome.end = WIFEXITED(status) ? Outcome::End::Exited : Outcome::End::Signalled; break;
    }
    return outcome;
}

std::expected<Outcome, RunError> run(const Command& command, const RunOptions& options) {
    // stdin is piped only when there is data to feed; otherwise the child reads /dev/null.
    auto child = Child::spawn(command, options.stdin_data ? Stdin::Pipe : Stdin::Null);
    if (!child) return std::unexpected(child.error());
    return child->wait(options);
}

void LineSplitter::feed(std::string_view chunk) {
    for (;;) {
        const auto nl = chunk.find('\n');
        if (nl == std::string_view::npos) break;
        if (pending_.empty()) {
            // When nothing is pending, the line is handed on as a view into the chunk without
            // copying; the "\n" is never included.
            on_line_(chunk.substr(0, nl));
        } else {
            pending_.append(chunk.substr(0, nl));
            on_line_(pending_);
            pending_.clear();
        }
        chunk.remove_prefix(nl + 1);
    }
    // The unterminated tail waits for the next chunk. Example: feed("ab\ncd") gives "ab" and keeps
    // "cd", then feed("e\n") gives "cde".
    pending_.append(chunk);
}

void LineSplitter::finish() {
    // A final line that lacks "\n" is delivered here; with nothing pending, no empty line is
    // produced.
    if (pending_.empty()) return;
    on_line_(pending_);
    pending_.clear();
}

}  // namespace quillory_lib::services::child_process
