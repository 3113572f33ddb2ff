// One running instance per user and data root. The first launch takes a lock file and
// listens on a Unix socket beside it, in a folder only its user can enter; a later
// launch finds the lock taken and sends its working folder and arguments through the
// socket instead of starting. The listener accepts only peers of its own user.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "models/app_error.h"

namespace quillory_lib::services::single_instance {

struct HandOver {
    std::string cwd;
    std::vector<std::string> argv;  // program path first
    bool operator==(const HandOver&) const = default;
};

// Anything longer is no command line of ours.
inline constexpr std::size_t kMaxMessageBytes = 1 << 20;

// $XDG_RUNTIME_DIR/quillory, else /tmp/quillory-{uid}; created with mode 0700 and refused
// unless it is a real folder of this user that nobody else can enter.
AppResult<std::filesystem::path> private_folder();
// Checks (creating when missing) that `folder` is such a private folder.
AppResult<void> ensure_private_folder(const std::filesystem::path& folder);

// Separate data roots (a portable copy beside an installed one) run separately.
std::string instance_key(const std::filesystem::path& data_root);

// The message: compact JSON {"cwd", "argv"}; text that is not UTF-8 is replaced.
std::string encode(const HandOver& h);
// Refuses text that is not UTF-8 or not of that shape.
std::expected<HandOver, std::string> decode(std::string_view message);

// The running instance's side. `deliver` runs on the listener's own thread, one
// hand-over at a time in arrival order; the sender hears "ok" only when it answers true.
class Primary {
public:
    Primary(int lock_fd, int listen_fd, std::filesystem::path socket_path);
    ~Primary();
    Primary(const Primary&) = delete;
    Primary& operator=(const Primary&) = delete;

    void serve(std::function<bool(HandOver)> deliver);
    const std::filesystem::path& socket_path() const { return socket_path_; }

private:
    void serve_one(int fd, const std::function<bool(HandOver)>& deliver);
    int lock_fd_;
    int listen_fd_;
    std::filesystem::path socket_path_;
    std::thread thread_;
};

struct HandedOver {};

using Claim = std::variant<std::unique_ptr<Primary>, HandedOver>;

// Becomes the primary, or hands `mine` to the running one (waiting briefly while that one
// is still opening its socket). An error means a running instance exists but did not
// confirm the hand-over.
AppResult<Claim> claim(const std::filesystem::path& folder, const std::string& key, const HandOver& mine);

}  // namespace quillory_lib::services::single_instance
