// list_directory: the direct entries of one folder, unsorted, with their sizes and times.
#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "commands/file/file.h"
#include "services/entry_names.h"
#include "services/path_guard.h"
#include "services/text.h"

namespace quillory_lib::commands::file {
namespace {

// Deleter for `unique_ptr`, so the stream is closed on every return, errors included.
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Whole milliseconds, rounded toward zero; nothing before 1970.
std::optional<int64_t> unix_millis(const statx_timestamp& t) {
    if (t.tv_sec < 0) return std::nullopt;
    // For example, 2 s and 999999999 ns give 2999; a time before 1970 gives nothing.
    return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

AppResult<std::vector<FileEntry>> list_directory(const std::string& path_arg, std::optional<bool> show_hidden) {
    auto path = services::path_guard::ensure_path_allowed(path_arg);
    if (!path) return std::unexpected(path.error());

    struct stat st;
    // `stat` follows links, so a link to a folder is listed; a missing path and a file both report
    // `not_a_directory` with the argument as given.
    if (::stat(path->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::unexpected(AppError::not_a_directory(path_arg));

    std::unique_ptr<DIR, DirCloser> dir(::opendir(path->c_str()));
    if (!dir) return std::unexpected(AppError::io_errno(errno));
    // Entries are then looked up relative to this open folder, not by rebuilding their paths.
    const int dir_fd = ::dirfd(dir.get());
    const bool include_hidden = show_hidden.value_or(false);

    std::vector<FileEntry> entries;
    for (;;) {
        // Reset first, because `readdir` returns null both at the end and on error, and only errno
        // tells them apart.
        errno = 0;
        const dirent* ent = ::readdir(dir.get());
        if (!ent) {
            if (errno != 0) return std::unexpected(AppError::io_errno(errno));
            break;
        }
        const std::string_view raw(ent->d_name);
        if (raw == "." || raw == "..") continue;
        if (!include_hidden && raw.starts_with('.')) continue;

        struct statx sx;
        // Links are described as themselves, so a link to a folder has `is_dir` false.
        if (::statx(dir_fd, ent->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
            // Removed between the enumeration and the look: it is no longer in the folder.
            if (errno == ENOENT) continue;
            return std::unexpected(AppError::io_errno(errno));
        }
        FileEntry e;
        e.name = services::text::lossy_utf8(raw);
        e.path = services::entry_names::join(*path, e.name);
        e.is_dir = S_ISDIR(sx.stx_mode);
        e.size = e.is_dir ? 0 : sx.stx_size;
        // A time is set only when the filesystem reports it; where no birth time exists, `ctime`
        // stays unset.
        if (sx.stx_mask & STATX_MTIME) e.mtime = unix_millis(sx.stx_mtime);
        if (sx.stx_mask & STATX_BTIME) e.ctime = unix_millis(sx.stx_btime);
        entries.push_back(std::move(e));
    }
    return entries;
}

}  // namespace quillory_lib::commands::file
