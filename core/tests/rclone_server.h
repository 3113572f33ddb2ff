// A real WebDAV server for tests and benchmarks: `rclone serve webdav` on a free loopback
// port, serving a folder with user "u" and password "p", ended with its object.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "services/child_process/child_process.h"

namespace quillory_test {

// A loopback port nobody listens on at the time of asking.
inline int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Whether something accepts connections on the loopback port.
inline bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

class Rclone {
public:
    explicit Rclone(const std::filesystem::path& root, std::string baseurl = "")
        : port_(free_port()), baseurl_(std::move(baseurl)) {
        namespace cp = quillory_lib::services::child_process;
        std::vector<std::string> args{"serve", "webdav", root.string(), "--addr", "127.0.0.1:" + std::to_string(port_),
                                      "--user", "u", "--pass", "p", "--log-level", "ERROR",
                                      // Callers change the served folder behind its back.
                                      "--dir-cache-time", "0s", "--poll-interval", "0"};
        if (!baseurl_.empty()) {
            args.push_back("--baseurl");
            args.push_back(baseurl_);
        }
        auto child = cp::Child::spawn({.program = "rclone", .args = args}, cp::Stdin::Null);
        if (!child) throw std::runtime_error("rclone: " + child.error().text());
        child_ = std::make_unique<cp::Child>(std::move(*child));
        for (int i = 0; i < 200 && !accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + baseurl_ + "/"; }

private:
    int port_;
    std::string baseurl_;
    std::unique_ptr<quillory_lib::services::child_process::Child> child_;
};

}  // namespace quillory_test
