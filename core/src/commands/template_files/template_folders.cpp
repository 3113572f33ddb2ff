/*
 * Locates the bundled and project template folders, checks a project path, and wraps the file
 * steps the template commands share. The existence test and the UTF-8 read are handed to
 * store_file. A process-wide mutex and a flushed temporary-file write serve the writers. A write
 * command calls ensure_project_templates_dir, then holds template_write_lock across
 * write_temp_file and its rename, because every write of one id uses the same temporary name. Only
 * the project folder is ever created; the bundled folder's path is only joined to the resource
 * folder.
 */
#include "commands/template_files/template_folders.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "services/resource_dir.h"
#include "services/store_file.h"

namespace quillory_lib::commands::template_files {

// stat follows links, so a link to a folder passes. Any stat failure, not only a missing path, is
// reported as file not found.
AppResult<void> check_project_dir(const std::string& project_dir) {
    struct stat st;
    if (::stat(project_dir.c_str(), &st) != 0)
        return std::unexpected(AppError::file_not_found(fmt::format("project dir does not exist: {}", project_dir)));
    if (!S_ISDIR(st.st_mode)) return std::unexpected(AppError::not_a_directory(project_dir));
    return {};
}

AppResult<std::filesystem::path> bundled_templates_dir() {
    auto resources = services::resource_dir::resource_dir();
    // A failure to find the resource folder becomes an Other error carrying that failure's text.
    if (!resources) return std::unexpected(AppError::other(fmt::format("resource_dir: {}", resources.error())));
    return *resources / "bundled-templates";
}

std::filesystem::path project_templates_dir(const std::string& project_dir) {
    return std::filesystem::path(project_dir) / ".quillory" / "templates";
}

AppResult<std::filesystem::path> ensure_project_templates_dir(const std::string& project_dir) {
    auto dir = project_templates_dir(project_dir);
    std::error_code ec;
    // create_directories succeeds when the folder already exists. Its error_code form reports a
    // failure, such as a file in the way, as Io instead of throwing.
    std::filesystem::create_directories(dir, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    return dir;
}

std::filesystem::path template_path(const std::filesystem::path& folder, std::string_view id) {
    return folder / fmt::format("{}.md", id);
}

bool path_exists(const std::filesystem::path& path) { return services::store_file::path_exists(path); }

AppResult<std::string> read_utf8_file(const std::filesystem::path& path) { return services::store_file::read_text(path); }

std::mutex& template_write_lock() {
    // A function-local static is built once on first use, thread-safely, so every caller shares
    // this one mutex.
    static std::mutex lock;
    return lock;
}

AppResult<void> write_temp_file(const std::filesystem::path& tmp, std::string_view bytes) {
    // O_NOFOLLOW refuses a symbolic link at the temporary name. O_TRUNC drops bytes left by an
    // earlier failed write. The 0666 mode is narrowed by the process umask.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(AppError::io_errno(errno));
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // write may accept fewer bytes than asked. The loop advances by what was written and
        // retries on EINTR without moving.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            // errno is saved before close, which may overwrite it.
            const int err = errno;
            ::close(fd);
            return std::unexpected(AppError::io_errno(err));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Without the flush a crash right after the rename can leave an empty file.
    if (::fsync(fd) != 0) {
        // errno is saved for the same reason: close may change it.
        const int err = errno;
        ::close(fd);
        return std::unexpected(AppError::io_errno(err));
    }
    // A failing close is reported too, since a write error may only surface at close.
    if (::close(fd) != 0) return std::unexpected(AppError::io_errno(errno));
    return {};
}

}  // namespace quillory_lib::commands::template_files
