/*
 * Decides once per process where user data lives: a `data` folder beside the executable when a
 * `portable.dat` entry exists there, otherwise `.quillory` in the home folder. settle makes that
 * choice from given paths without side effects on the shared cell, creating and probing the
 * portable folder for writability. init feeds it the executable folder and home folder, makes a
 * relative root absolute and publishes the result into an atomic pointer exactly once. config and
 * the helpers read that pointer and exit the process if init has not run.
 */
#include "services/portable.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <fmt/format.h>

#include "models/app_error.h"

namespace quillory_lib::services::portable {
namespace fs = std::filesystem;

namespace {

// Written once on the main thread before any other thread exists; read without locks.
std::atomic<const PortableConfig*> g_config{nullptr};

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    // _Exit skips static destructors and atexit handlers, so nothing else runs after the message
    // is flushed.
    std::_Exit(101);
}


}  // namespace

std::optional<std::string> write_probe(const fs::path& dir) {
    fs::path abs = dir;
    if (abs.is_relative()) {
        std::error_code ec;
        const fs::path cwd = fs::current_path(ec);
        if (ec) return os_error_text(ec.value());
        abs = cwd / dir;
    }
    // 62 characters plus the terminating NUL make sizeof 63, so the distribution picks indexes 0
    // to 61 and never the NUL.
    static constexpr char kAlnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::mt19937_64 rng(rd());
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlnum - 2);
    for (int attempt = 0; attempt < 65536; ++attempt) {
        std::string name = ".tmp";
        for (int i = 0; i < 6; ++i) name += kAlnum[pick(rng)];
        const fs::path file = abs / name;
        // O_EXCL makes creation fail if the name exists, so a successful open proves a new file
        // was written here.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(file.c_str());
            return std::nullopt;
        }
        // Only a name collision retries; any other error, such as EACCES, is reported at once.
        if (errno != EEXIST) return os_error_text(errno);
    }
    return std::string("too many temporary files exist");
}

std::expected<PortableConfig, std::string> settle(const fs::path& exe_dir, const std::optional<fs::path>& home) {
    const fs::path marker = exe_dir / "portable.dat";
    std::error_code ec;
    // Anything by that name counts, a folder too; its contents are never read.
    if (fs::symlink_status(marker, ec).type() != fs::file_type::not_found && !ec) {
        const fs::path data = exe_dir / "data";
        std::error_code cerr;
        fs::create_directories(data, cerr);
        // create_directories succeeds without error when a regular file named data already exists,
        // so is_directory catches that case and it is reported as ENOTDIR.
        if (cerr || !fs::is_directory(data)) {
            const int code = cerr ? cerr.value() : ENOTDIR;
            return std::unexpected(fmt::format(
                "Portable mode: cannot create data directory at {}: {}. Move Quillory out of Program Files or any "
                "read-only location.",
                data.string(), os_error_text(code)));
        }
        if (auto err = write_probe(data)) {
            return std::unexpected(fmt::format(
                "Portable mode: data directory at {} is not writable: {}. Move Quillory out of Program Files or any "
                "read-only location.",
                data.string(), *err));
        }
        return PortableConfig{true, data};
    }
    if (!home || home->empty()) return std::unexpected(std::string("Cannot determine home directory for Quillory user data"));
    return PortableConfig{false, *home / ".quillory"};
}

fs::path executable_dir() {
    std::error_code ec;
    const fs::path exe = fs::canonical("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return fs::path(".");
    return exe.parent_path();
}

std::optional<fs::path> home_dir() {
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
    struct passwd pw {};
    struct passwd* result = nullptr;
    std::string buf(16384, '\0');
    // The reentrant lookup fills pw from buf; a missing entry or empty home field falls through to
    // nullopt.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
        *result->pw_dir)
        return fs::path(result->pw_dir);
    return std::nullopt;
}

void init() {
    fs::path exe_dir = executable_dir();
    auto settled = settle(exe_dir, home_dir());
    if (!settled) fatal(settled.error());
    // A relative "." fallback would move with the working folder: pin it now.
    if (settled->data_root.is_relative()) {
        std::error_code ec;
        const fs::path abs = fs::absolute(settled->data_root, ec);
        if (!ec) settled->data_root = abs;
    }
    auto* cfg = new PortableConfig(std::move(*settled));
    const PortableConfig* expected = nullptr;
    // Succeeds only if the cell is still null, so a second init frees its config and exits instead
    // of replacing the first.
    if (!g_config.compare_exchange_strong(expected, cfg)) {
        delete cfg;
        fatal("portable::init() called more than once");
    }
}

void init_for_test(PortableConfig cfg) {
    // Swaps in the new config and deletes the previous one, so tests may call it repeatedly.
    delete g_config.exchange(new PortableConfig(std::move(cfg)));
}

const PortableConfig& config() {
    const PortableConfig* cfg = g_config.load(std::memory_order_acquire);
    if (!cfg) {
        std::fprintf(stderr, "portable::init() must be called before config()\n");
        std::fflush(stderr);
        std::_Exit(101);
    }
    return *cfg;
}

const PortableConfig* settled_config() { return g_config.load(std::memory_order_acquire); }

bool is_portable() { return config().enabled; }

const fs::path& portable_data_root() { return config().data_root; }

}  // namespace quillory_lib::services::portable
