// duplicate_file, write_binary_file, read_image_data_uri and reveal_in_file_manager:
// files handled as whole objects, never as text.
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "commands/file/file.h"
#include "services/atomic_write.h"
#include "services/base64.h"
#include "services/entry_names.h"
#include "services/file_manager.h"
#include "services/path_guard.h"
#include "services/store_file.h"
#include "services/text.h"

namespace quillory_lib::commands::file {
namespace names = services::entry_names;
namespace {

// Owns one descriptor and closes it when destroyed if it is not negative. Setting fd to -1 takes
// over closing it.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Copies content and permission bits into a file created here and nowhere else; EEXIST
// when something is already at `to`. A failed copy removes its partial file.
int copy_exclusive(const std::string& from, const std::string& to) {
    // open_for_reading reports failure as a negated errno, which the sign flip turns back.
    Fd in{services::store_file::open_for_reading(from.c_str())};
    if (in.fd < 0) return -in.fd;
    struct stat st;
    if (::fstat(in.fd, &st) != 0) return errno;
    // O_EXCL makes creation fail with EEXIST if anything, even a dangling link, is at `to`. The
    // mode keeps only permission bits.
    Fd out{::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777)};
    if (out.fd < 0) return errno;
    // Removes the partial copy. The Fd still closes its descriptor afterwards.
    auto fail = [&](int err) {
        ::unlink(to.c_str());
        return err;
    };
    for (;;) {
        // Copies up to 1 GiB per call. With null offsets the file positions advance, so each call
        // continues where the last one stopped. A result of 0 means the end of the source.
        const ssize_t n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, 1 << 30, 0);
        if (n == 0) break;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // These four errors mean no in-kernel copy is available. Any other error aborts the copy.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return fail(errno);
        // No in-kernel copy between these file systems: plain reads and writes.
        char buf[1 << 16];
        // The plain loop starts from the current positions, so bytes already copied by
        // copy_file_range are not copied again.
        for (;;) {
            const ssize_t r = ::read(in.fd, buf, sizeof buf);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return fail(errno);
            if (r == 0) break;
            // write may take fewer bytes than asked, so this loops until the whole chunk is
            // written.
            for (ssize_t done = 0; done < r;) {
                const ssize_t w = ::write(out.fd, buf + done, static_cast<size_t>(r - done));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) return fail(errno);
                done += w;
            }
        }
        break;
    }
    // The mode given to open() went through the umask; the copy keeps the source's.
    if (::fchmod(out.fd, st.st_mode & 07777) != 0) return fail(errno);
    // An error reported at close fails the copy too. fd is cleared first so the destructor does
    // not close it a second time.
    if (::close(out.fd) != 0) {
        out.fd = -1;
        return fail(errno);
    }
    out.fd = -1;
    return 0;
}

// Picks the type from the extension alone, lowercased. "Photo.JPG" gives image/jpeg. No extension,
// a non-UTF-8 extension or an unlisted one gives application/octet-stream.
std::string_view media_type(const std::string& path) {
    const auto name = names::file_name(path);
    if (!name) return "application/octet-stream";
    const auto split = names::split_name(*name);
    if (!split.extension || !services::text::is_valid_utf8(*split.extension)) return "application/octet-stream";
    const std::string ext = services::text::unicode_lower(*split.extension);
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "gif") return "image/gif";
    if (ext == "webp") return "image/webp";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "bmp") return "image/bmp";
    if (ext == "ico") return "image/x-icon";
    return "application/octet-stream";
}

}  // namespace

// stat follows links, so a link to a file is duplicated as a plain copy of its content. Copies are
// named through copy_name starting at 1, and the loop has no upper bound.
AppResult<std::string> duplicate_file(const std::string& path_arg) {
    auto path = services::path_guard::ensure_path_allowed(path_arg);
    if (!path) return std::unexpected(path.error());
    struct stat st;
    if (::stat(path->c_str(), &st) != 0) return std::unexpected(AppError::file_not_found(path_arg));
    if (S_ISDIR(st.st_mode)) return std::unexpected(AppError::invalid_input("Cannot duplicate a directory"));
    const auto parent = names::parent(*path);
    const auto name = names::file_name(*path);
    if (!parent || !name) return std::unexpected(AppError::other("Cannot determine parent directory"));

    const auto split = names::split_name(services::text::lossy_utf8(*name));
    for (unsigned n = 1;; ++n) {
        const std::string candidate = names::join(*parent, names::copy_name(split, n));
        if (names::exists(candidate)) continue;
        const int err = copy_exclusive(*path, candidate);
        if (err == 0) return candidate;
        // Taken since we looked (or a dangling link): the next number.
        if (err != EEXIST) return std::unexpected(AppError::io_errno(err));
    }
}

AppResult<void> write_binary_file(const std::string& path_arg, const std::string& base64_data) {
    auto path = services::path_guard::ensure_path_allowed(path_arg);
    if (!path) return std::unexpected(path.error());
    // The data is decoded strictly before any file check, so bad base64 never touches the disk.
    auto bytes = services::base64::decode_strict(base64_data);
    if (!bytes) return std::unexpected(AppError::invalid_input(fmt::format("Invalid base64: {}", bytes.error())));

    const std::string parent = std::filesystem::path(*path).parent_path().string();
    // A bare file name has an empty parent, and then the check is skipped.
    if (!parent.empty() && !names::exists(parent))
        return std::unexpected(AppError::file_not_found(fmt::format("Parent directory does not exist: {}", parent)));
    return services::atomic_write::atomic_write(*path, *bytes);
}

// Reads the whole file and returns it as a data URI, with the type chosen from the extension.
AppResult<std::string> read_image_data_uri(const std::string& path_arg) {
    auto path = services::path_guard::ensure_path_allowed(path_arg);
    if (!path) return std::unexpected(path.error());
    if (!names::exists(*path)) return std::unexpected(AppError::file_not_found(path_arg));
    auto bytes = services::store_file::read_bytes(*path);
    if (!bytes) return std::unexpected(bytes.error());
    return fmt::format("data:{};base64,{}", media_type(*path), services::base64::encode(*bytes));
}

AppResult<void> reveal_in_file_manager(const std::string& path_arg) {
    auto path = services::path_guard::ensure_path_allowed(path_arg);
    if (!path) return std::unexpected(path.error());
    if (!names::exists(*path)) return std::unexpected(AppError::file_not_found(path_arg));
    // Opens the system file manager on the item once it is known to exist.
    return services::file_manager::show_item(*path);
}

}  // namespace quillory_lib::commands::file
