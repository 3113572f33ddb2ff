// create_file, create_directory and create_scratch_file: new entries under free names.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "commands/file/file.h"
#include "services/entry_names.h"
#include "services/path_guard.h"

namespace quillory_lib::commands::file {
namespace names = services::entry_names;
namespace {

// Creates an empty file only where nothing is, so a file that appeared since the
// existence test is never truncated. EEXIST is returned as such for the caller to move on.
int create_exclusive(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

}  // namespace

AppResult<std::string> create_file(const std::string& parent_dir, const std::string& filename) {
    auto parent = services::path_guard::ensure_path_allowed(parent_dir);
    if (!parent) return std::unexpected(parent.error());
    auto name = services::path_guard::validate_filename(filename);
    if (!name) return std::unexpected(name.error());

    const auto split = names::split_name(*name);
    std::string candidate = names::join(*parent, *name);
    for (unsigned n = 2;; ++n) {
        if (!names::exists(candidate)) {
            const int err = create_exclusive(candidate);
            if (err == 0) return candidate;
            // Taken in the meantime (or a dangling link sits there): go on numbering.
            if (err != EEXIST) return std::unexpected(AppError::io_errno(err));
        }
        candidate = names::join(*parent, names::numbered_file_name(split, n));
    }
}

AppResult<std::string> create_directory(const std::string& parent_dir, const std::string& name_arg) {
    auto parent = services::path_guard::ensure_path_allowed(parent_dir);
    if (!parent) return std::unexpected(parent.error());
    auto name = services::path_guard::validate_filename(name_arg);
    if (!name) return std::unexpected(name.error());

    std::string candidate = names::join(*parent, *name);
    for (unsigned n = 2; names::exists(candidate); ++n) candidate = names::join(*parent, names::numbered_folder_name(*name, n));
    if (::mkdir(candidate.c_str(), 0777) != 0) return std::unexpected(AppError::io_errno(errno));
    return candidate;
}

std::optional<std::string> user_cache_dir() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') return std::string(xdg);
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') return names::join(home, ".cache");
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] != '\0')
        return names::join(pw->pw_dir, ".cache");
    return std::nullopt;
}

AppResult<std::string> create_scratch_file() {
    const auto cache = user_cache_dir();
    if (!cache) return std::unexpected(AppError::other("Cannot determine cache directory"));
    const std::string folder = names::join(*cache, "quillory");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(AppError::io(ec));

    const auto now = std::chrono::system_clock::now().time_since_epoch();
    int64_t millis = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    for (;; ++millis) {
        const std::string path = names::join(folder, fmt::format("quillory_scratch_{}.md", millis));
        const int err = create_exclusive(path);
        if (err == 0) return path;
        // The name is taken (two calls in one millisecond, a clock set back): the next millisecond's.
        if (err != EEXIST) return std::unexpected(AppError::io_errno(err));
    }
}

}  // namespace quillory_lib::commands::file
