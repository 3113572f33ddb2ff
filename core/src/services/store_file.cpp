/*
 * Reads whole files and replaces store files through POSIX calls. open_for_reading checks the type
 * of the path both before and after opening it. read_bytes reads that descriptor until a read
 * returns nothing, and read_text adds a UTF-8 check. write_text makes the missing parent folders,
 * then passes the text to the atomic writer. Each failure becomes an AppError.
 */
#include "services/store_file.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/atomic_write.h"
#include "services/text.h"

namespace quillory_lib::services::store_file {

bool path_exists(const std::filesystem::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

int open_for_reading(const char* path) {
    const auto readable = [](const struct stat& st) { return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode); };
    struct stat st;
    if (::stat(path, &st) == 0 && !readable(st)) return -EINVAL;
    // Without blocking, so a FIFO put in its place since the look cannot hold the open.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -errno;
    const int flags = ::fcntl(fd, F_GETFL);
    // The type is checked again on what was actually opened, because the path may have changed
    // after the stat. Blocking mode is then restored so that reads wait for data. Any failure here
    // closes the descriptor and gives -EINVAL.
    if (::fstat(fd, &st) != 0 || !readable(st) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -EINVAL;
    }
    return fd;
}

AppResult<std::string> read_bytes(const std::filesystem::path& path) {
    const int fd = open_for_reading(path.c_str());
    // A negative descriptor carries -errno, so negating it gives the system error back.
    if (fd < 0) return std::unexpected(AppError::io_errno(-fd));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    size_t expected = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) expected = static_cast<size_t>(st.st_size);

    std::string bytes;
    size_t used = 0;
    for (;;) {
        // With a 100000-byte file and nothing read yet, grow is max(100001, 65536) = 100001. The
        // file fills 100000 bytes, and the next read returns 0 into the spare byte. Once used
        // passes the hint, each step adds 65536 bytes.
        if (used == bytes.size()) {
            // The size hint plus one byte, so a file read in full ends on a zero-length read.
            const size_t grow = std::max<size_t>(expected + 1 - std::min(expected, used), 64 * 1024);
            bytes.resize_and_overwrite(bytes.size() + grow, [](char*, size_t n) { return n; });
        }
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            // An interrupted read is retried.
            if (errno == EINTR) continue;
            return std::unexpected(AppError::io_errno(errno));
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    bytes.resize(used);
    return bytes;
}

AppResult<std::string> read_text(const std::filesystem::path& path) {
    auto out = read_bytes(path);
    if (!out) return out;
    if (!text::is_valid_utf8(*out)) return std::unexpected(AppError::io_text("stream did not contain valid UTF-8"));
    return out;
}

AppResult<void> write_text(const std::filesystem::path& path, std::string_view text) {
    const auto parent = path.parent_path();
    if (!parent.empty() && !path_exists(parent)) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) return std::unexpected(AppError::io(ec));
    }
    auto written = atomic_write::atomic_write(path.string(), text);
    // The atomic writer names the step and the file; to the user it is an I/O failure.
    if (!written) return std::unexpected(AppError::io_text(written.error().detail));
    return {};
}

}  // namespace quillory_lib::services::store_file
