/*
 * Saves a file by writing its new content into a temporary file beside it, flushing that file,
 * renaming it over the target and then flushing the folder, all while holding a per-path lock
 * drawn from a fixed set of mutexes. The target is first followed through symbolic links, so the
 * rename replaces the file they lead to and leaves the links in place. An existing regular file
 * passes its permission bits and, where allowed, its owner to the new file. atomic_write hands one
 * block to atomic_write_pieces and turns its WriteFailure into an error text.
 */
#include "services/atomic_write.h"

#include <array>
#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace quillory_lib::services::atomic_write {
namespace {

// Striped locks: bounded memory, and two saves of one target never share a temporary file at once.
std::mutex& lock_for(const std::string& path) {
    // Paths whose hashes land in the same one of the 64 slots also wait for each other; the mutex
    // count, not the number of paths, bounds memory.
    static std::array<std::mutex, 64> locks;
    return locks[std::hash<std::string>{}(path) % locks.size()];
}

std::string parent_of(const std::string& path) {
    // Examples: "a/b/c" gives "a/b", "/x" gives "/", and "x" gives ".".
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Follows symbolic links from `path` to the entry they finally name (which need not exist).
std::optional<std::string> resolve_links(std::string path, int& err) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A missing entry or a failing lstat ends the walk with the path as it stands, so a link
        // to a file not yet created resolves to that file's name.
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0) {
            err = errno;
            return std::nullopt;
        }
        // readlink does not terminate the text, so the string is cut to the byte count it returns.
        link.resize(static_cast<size_t>(n));
        // A relative link is read from the folder holding the link: "d/l" pointing to "f" becomes
        // "d/f".
        path = (link.front() == '/') ? link : parent_of(path) + "/" + link;
    }
    err = ELOOP;
    return std::nullopt;
}

bool write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: some file systems refuse it on folders
    ::close(fd);
}

}  // namespace

std::expected<void, WriteFailure> atomic_write_pieces(const std::string& target,
                                                      const std::function<void(const PieceSink&)>& produce) {
    int err = 0;
    const auto resolved = resolve_links(target, err);
    // When resolving fails, the unresolved target only serves to name the files in the error.
    const std::string final_path = resolved.value_or(target);
    const std::string tmp = final_path + std::string(kTempSuffix);
    auto failure = [&](WriteFailure::Step step, int e) {
        return std::unexpected(WriteFailure{.step = step, .tmp = tmp, .target = final_path, .err = e});
    };
    auto write_error = [&](int e) { return failure(WriteFailure::Step::Write, e); };
    if (!resolved) return write_error(err);

    // Keyed on the resolved path, so saves that reach one file through different links share a
    // lock.
    std::lock_guard guard(lock_for(final_path));

    struct stat existing;
    // Only a regular file counts; otherwise the new file keeps mode 0666 less the umask.
    const bool had_target = ::stat(final_path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

    // A stale temporary file is replaced, never followed if it is a link.
    ::unlink(tmp.c_str());
    // O_EXCL makes the open fail rather than reuse a file that appeared between the unlink and
    // this call.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return write_error(errno);

    auto fail = [&](int e) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return write_error(e);
    };
    if (had_target) {
        if (::fchmod(fd, existing.st_mode & 07777) != 0) return fail(errno);
        [[maybe_unused]] int ignored = ::fchown(fd, existing.st_uid, existing.st_gid);  // only root may give files away
    }
    int piece_error = 0;
    produce([&](std::string_view piece) {
        // errno is read right after the failed write; after the first failure, later pieces are
        // dropped and the sink answers false.
        if (piece_error == 0 && !write_all(fd, piece)) piece_error = errno;
        return piece_error == 0;
    });
    if (piece_error != 0) return fail(piece_error);
    // Without the flush a power loss after the rename can leave an empty file.
    if (::fsync(fd) != 0) return fail(errno);
    // close releases the descriptor even when it reports an error, so the fail helper, which would
    // close again, is not used here.
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        return write_error(e);
    }

    // The temporary file sits in the same folder as the target, so the rename swaps the target in
    // one step.
    if (::rename(tmp.c_str(), final_path.c_str()) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        return failure(WriteFailure::Step::Rename, e);
    }
    // Flushing the folder makes the rename itself survive a power loss.
    sync_folder(parent_of(final_path));
    return {};
}

AppResult<void> atomic_write(const std::string& target, std::string_view bytes) {
    auto written = atomic_write_pieces(target, [&](const PieceSink& sink) { sink(bytes); });
    if (written) return {};
    const WriteFailure& f = written.error();
    // Only rename failures name both paths; every other step is reported as a write of the
    // temporary file.
    if (f.step == WriteFailure::Step::Rename)
        return std::unexpected(AppError::other(fmt::format("rename {} -> {}: {}", f.tmp, f.target, os_error_text(f.err))));
    return std::unexpected(AppError::other(fmt::format("write {}: {}", f.tmp, os_error_text(f.err))));
}

}  // namespace quillory_lib::services::atomic_write
