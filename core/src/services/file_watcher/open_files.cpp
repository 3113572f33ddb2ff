/*
 * Keeps the watcher state's record of files shown in tabs and of paths the program is about to
 * write itself. Registering a file stores the BLAKE3 digest of its current content under its path,
 * unregistering drops the entry, and a write ignore stamps the path with the monotonic time of the
 * call. The file is read in full without the state lock, and only the map updates take it.
 */
#include "services/file_watcher/open_files.h"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillory_lib::services::file_watcher {

AppResult<blake3::Digest> hash_file_contents(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(AppError::io_errno(errno));
    blake3::Hasher hasher;
    std::array<char, 64 * 1024> buf;
    for (;;) {
        const ssize_t n = read(fd, buf.data(), buf.size());
        if (n == 0) break;
        if (n < 0) {
            // A read interrupted by a signal is retried rather than reported as an error.
            if (errno == EINTR) continue;
            // errno is saved first because close may overwrite it.
            const int err = errno;
            close(fd);
            return std::unexpected(AppError::io_errno(err));
        }
        hasher.update(buf.data(), static_cast<size_t>(n));
    }
    close(fd);
    return hasher.finalize();
}

AppResult<void> register_open_file(FileWatcherState& state, const std::string& path) {
    struct stat st{};
    // A directory, a device and a missing path all report file not found, so only regular files
    // enter the registry.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::unexpected(AppError::file_not_found(path));
    // Hash before locking: the lock is held for the map update only.
    auto digest = hash_file_contents(path);
    if (!digest) return std::unexpected(digest.error());
    auto locked = lock_state(state);
    if (!locked) return std::unexpected(locked.error());
    (*locked)->open_files.insert_or_assign(path, *digest);
    return {};
}

AppResult<void> unregister_open_file(FileWatcherState& state, const std::string& path) {
    auto locked = lock_state(state);
    if (!locked) return std::unexpected(locked.error());
    (*locked)->open_files.erase(path);
    return {};
}

AppResult<void> register_write_ignore(FileWatcherState& state, const std::string& path) {
    auto locked = lock_state(state);
    if (!locked) return std::unexpected(locked.error());
    (*locked)->write_ignores.insert_or_assign(path, std::chrono::steady_clock::now());
    return {};
}

}  // namespace quillory_lib::services::file_watcher
