/*
 * Provides test helpers: a temporary folder that deletes itself, whole-file reads and writes,
 * special folder entries that never deliver ordinary contents, and a child-process runner.
 * run_process forks, sets up the child's directory, environment and user, then runs the program.
 * The parent reads the child's standard output and standard error from two pipes until both close
 * or the timeout passes. It then reaps the child and returns its status with both captured
 * streams.
 */
#include "test_support.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillory_test {
namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer, not
    // a copy.
    std::string tmpl = (fs::temp_directory_path() / "quillory-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    // Resolves any symbolic links in the temporary folder's path, so path_ is absolute and
    // link-free.
    path_ = fs::canonical(tmpl);
}

TempDir::~TempDir() {
    std::error_code ec;
    // Restore permissions a test may have taken away, so the removal works.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // Every call here uses the error_code overloads, so the destructor never throws, even if
    // entries cannot be removed.
    fs::remove_all(path_, ec);
}

void write_file(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << content;
}

std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<std::pair<std::string, fs::path>> make_special_files(const fs::path& dir) {
    fs::create_directories(dir);
    const fs::path fifo = dir / "pipe.md", sock = dir / "socket.md";
    if (::mkfifo(fifo.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string s = sock.string();
    // sun_path must also hold a terminating NUL; addr was zero-filled, so copying only the
    // characters leaves it terminated.
    if (fd < 0 || s.size() >= sizeof addr.sun_path) throw std::runtime_error("socket failed");
    s.copy(addr.sun_path, s.size());
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::close(fd);  // the socket's entry stays in the folder
    if (bound != 0) throw std::runtime_error("bind failed");
    fs::create_symlink("/dev/null", dir / "device-link.md");
    fs::create_symlink(fifo, dir / "pipe-link.md");
    return {{"a FIFO", fifo}, {"a socket", sock}, {"a link to a device", dir / "device-link.md"},
            {"a link to a FIFO", dir / "pipe-link.md"}};
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& opts) {
    int out_pipe[2], err_pipe[2];
    // O_CLOEXEC keeps the pipe ends from leaking into the executed program; the copies dup2 makes
    // on 1 and 2 do not carry the flag, so they survive exec.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The exit codes tell failures apart: 126 for chdir, 125 for dropping privileges, 127 for
        // exec.
        if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0) _exit(126);
        for (const auto& [k, v] : opts.env) setenv(k.c_str(), v.c_str(), 1);
        for (const auto& k : opts.unset_env) unsetenv(k.c_str());
        if (opts.run_as_uid >= 0) {
            // The group is changed first, because once the user id is dropped the process can no
            // longer change its group; the same number serves as both ids.
            if (setgid(opts.run_as_uid) != 0 || setuid(opts.run_as_uid) != 0) _exit(125);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // A bare name ("git") is looked up on PATH, as a shell would.
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent must close its write ends, or reads would never see end-of-file after the child
    // exits.
    close(out_pipe[1]);
    close(err_pipe[1]);
    ProcessResult r;
    std::array<pollfd, 2> fds{{{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opts.timeout_seconds);
    int open_fds = 2;
    while (open_fds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // On timeout the child is killed and the loop ends; waitpid below still reaps it, giving
        // status 128 + 9 = 137.
        if (left <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds.data(), fds.size(), static_cast<int>(left)) < 0) break;
        for (size_t i = 0; i < fds.size(); ++i) {
            // POLLHUP and POLLERR also lead to a read, which returns 0 or less and closes that
            // stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit gives its code, for example 3 gives 3; a death by signal gives 128 plus the
    // signal number.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

}  // namespace quillory_test
