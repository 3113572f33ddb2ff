// The single-instance lock and hand-over socket. The lock (flock on a file) says who is
// primary; the socket only carries messages, so a stale socket file left by a crashed
// instance is simply replaced by the next primary.
#include "services/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "framework/logging.h"
#include "services/blake3.h"
#include "services/text.h"

namespace quillory_lib::services::single_instance {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTarget = "quillory::cli";
constexpr const char* kUnconfirmed = "the running instance did not confirm the hand-over";
// How long a second launch keeps trying while the primary opens its socket or exits.
constexpr auto kClaimPatience = std::chrono::seconds(5);
// How long the primary waits for a sender's bytes, and a sender for the confirmation
// (which comes after the running instance has acted on the hand-over).
constexpr int kReadSeconds = 2;
constexpr int kConfirmSeconds = 15;
// After an unconfirmed hand-over: how long to watch whether the primary is on its way out.
constexpr auto kTakeOverPatience = std::chrono::seconds(2);

AppError os_error(std::string_view what, int err) {
    return AppError::io_text(fmt::format("{}: {}", what, os_error_text(err)));
}

void set_receive_timeout(int fd, int seconds) {
    timeval tv{};
    tv.tv_sec = seconds;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

AppResult<sockaddr_un> socket_address(const fs::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof addr.sun_path) {
        return std::unexpected(AppError::invalid_input(fmt::format("socket path too long: {}", text)));
    }
    std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
    return addr;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads until the peer closes its side; nullopt on an error, a time-out or more than `cap` bytes.
std::optional<std::string> read_to_end(int fd, std::size_t cap) {
    std::string out;
    char buf[8192];
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return out;
        if (out.size() + static_cast<std::size_t>(n) > cap) return std::nullopt;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

AppResult<std::unique_ptr<Primary>> become_primary(int lock_fd, const fs::path& socket_path) {
    auto addr = socket_address(socket_path);
    if (!addr) return std::unexpected(addr.error());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(os_error("socket", errno));
    // Whatever lies there belongs to an instance that no longer holds the lock.
    unlink(socket_path.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 || listen(fd, 16) != 0) {
        const int err = errno;
        close(fd);
        return std::unexpected(os_error(fmt::format("listen on {}", socket_path.string()), err));
    }
    return std::make_unique<Primary>(lock_fd, fd, socket_path);
}

enum class Attempt { Delivered, NotReachableYet, Unconfirmed };

// One attempt at handing over.
AppResult<Attempt> try_hand_over(const fs::path& socket_path, const HandOver& mine) {
    auto addr = socket_address(socket_path);
    if (!addr) return std::unexpected(addr.error());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(os_error("socket", errno));
    if (connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
        const int err = errno;
        close(fd);
        if (err == ENOENT || err == ECONNREFUSED || err == EAGAIN) return Attempt::NotReachableYet;
        return std::unexpected(os_error(fmt::format("connect to {}", socket_path.string()), err));
    }
    const bool sent = write_all(fd, encode(mine)) && shutdown(fd, SHUT_WR) == 0;
    set_receive_timeout(fd, kConfirmSeconds);
    const auto answer = sent ? read_to_end(fd, 64) : std::nullopt;
    close(fd);
    return answer && *answer == "ok" ? Attempt::Delivered : Attempt::Unconfirmed;
}

}  // namespace

AppResult<void> ensure_private_folder(const fs::path& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(os_error(fmt::format("create {}", folder.string()), errno));
    }
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0) return std::unexpected(os_error(fmt::format("stat {}", folder.string()), errno));
    // Anyone who can enter the folder could put a socket of their own in our place.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        return std::unexpected(AppError::path_not_allowed(fmt::format("{} is not a private folder of this user", folder.string())));
    }
    return {};
}

AppResult<fs::path> private_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const fs::path folder = runtime && *runtime && fs::path(runtime).is_absolute()
                                ? fs::path(runtime) / "quillory"
                                : fs::path(fmt::format("/tmp/quillory-{}", geteuid()));
    if (auto ok = ensure_private_folder(folder); !ok) return std::unexpected(ok.error());
    return folder;
}

std::string instance_key(const fs::path& data_root) {
    return blake3::to_hex(blake3::hash(data_root.lexically_normal().string())).substr(0, 16);
}

std::string encode(const HandOver& h) {
    nlohmann::json argv = nlohmann::json::array();
    for (const auto& a : h.argv) argv.push_back(text::lossy_utf8(a));
    return nlohmann::json{{"cwd", text::lossy_utf8(h.cwd)}, {"argv", std::move(argv)}}.dump();
}

std::expected<HandOver, std::string> decode(std::string_view message) {
    if (!text::is_valid_utf8(message)) return std::unexpected(std::string("message is not UTF-8"));
    const auto json = nlohmann::json::parse(message, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::unexpected(std::string("message is not a JSON object"));
    const auto cwd = json.find("cwd");
    const auto argv = json.find("argv");
    if (cwd == json.end() || !cwd->is_string() || argv == json.end() || !argv->is_array() || argv->empty()) {
        return std::unexpected(std::string("message lacks cwd or argv"));
    }
    HandOver h{cwd->get<std::string>(), {}};
    for (const auto& a : *argv) {
        if (!a.is_string()) return std::unexpected(std::string("argv holds a value that is not text"));
        h.argv.push_back(a.get<std::string>());
    }
    return h;
}

Primary::Primary(int lock_fd, int listen_fd, fs::path socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

Primary::~Primary() {
    // Wakes the blocked accept (Linux answers it with EINVAL).
    shutdown(listen_fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(listen_fd_);
    unlink(socket_path_.c_str());
    close(lock_fd_);
}

void Primary::serve(std::function<bool(HandOver)> deliver) {
    thread_ = std::thread([this, deliver = std::move(deliver)] {
        for (;;) {
            const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            serve_one(fd, deliver);
            close(fd);
        }
    });
}

void Primary::serve_one(int fd, const std::function<bool(HandOver)>& deliver) {
    ucred peer{};
    socklen_t len = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != geteuid()) {
        logging::warn(kTarget, "single-instance: refused hand-over from another user",
                      {logging::Field("uid", static_cast<int64_t>(peer.uid))});
        return;
    }
    set_receive_timeout(fd, kReadSeconds);
    const auto message = read_to_end(fd, kMaxMessageBytes);
    if (!message) {
        logging::warn(kTarget, "single-instance: hand-over unreadable or too long");
        return;
    }
    auto handover = decode(*message);
    if (!handover) {
        logging::warn(kTarget, "single-instance: refused hand-over", {logging::Field("error", handover.error())});
        return;
    }
    if (deliver(std::move(*handover))) write_all(fd, "ok");
}

AppResult<Claim> claim(const fs::path& folder, const std::string& key, const HandOver& mine) {
    const fs::path lock_path = folder / (key + ".lock");
    const fs::path socket_path = folder / (key + ".sock");
    const int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) return std::unexpected(os_error(fmt::format("open {}", lock_path.string()), errno));

    // Holding the lock: this launch is the primary.
    const auto take_over = [&]() -> AppResult<Claim> {
        auto primary = become_primary(lock_fd, socket_path);
        if (!primary) {
            close(lock_fd);
            return std::unexpected(primary.error());
        }
        return Claim{std::move(*primary)};
    };
    const auto deadline = std::chrono::steady_clock::now() + kClaimPatience;
    for (;;) {
        if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0) return take_over();
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int err = errno;
            close(lock_fd);
            return std::unexpected(os_error(fmt::format("lock {}", lock_path.string()), err));
        }
        auto attempt = try_hand_over(socket_path, mine);
        if (!attempt) {
            close(lock_fd);
            return std::unexpected(attempt.error());
        }
        if (*attempt == Attempt::Delivered) {
            close(lock_fd);
            return Claim{HandedOver{}};
        }
        if (*attempt == Attempt::Unconfirmed) {
            // A primary that is quitting takes the message and ends without acting on it;
            // once its lock is free this launch is the only instance and runs itself.
            const auto give_up = std::chrono::steady_clock::now() + kTakeOverPatience;
            while (std::chrono::steady_clock::now() < give_up) {
                if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0) return take_over();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            close(lock_fd);
            return std::unexpected(AppError::other(kUnconfirmed));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            close(lock_fd);
            return std::unexpected(AppError::other("the running instance is not reachable"));
        }
        // The primary is between taking the lock and listening, or on its way out.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace quillory_lib::services::single_instance
