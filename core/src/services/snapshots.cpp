// Taking, listing, restoring and deleting project snapshots. Every call starts from the
// disk; nothing is kept in memory between calls.
#include "services/snapshots.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "services/atomic_write.h"
#include "services/dir_walk.h"
#include "services/portable.h"
#include "services/store_file.h"
#include "services/text.h"
#include "services/writing_stats/writing_stats.h"

namespace quillory_lib::services::snapshots {
namespace {

namespace fs = std::filesystem;
namespace wire = models::wire;

// Snapshot ids are this prefix followed by the decimal seconds since the epoch at creation, for
// example "snap-1700000000"; the same text names the snapshot's folder in the store.
constexpr std::string_view kIdPrefix = "snap-";
// Only files with one of these extensions are copied; every other file in the project is left out
// of a snapshot.
constexpr std::array<std::string_view, 6> kSnapshotExtensions = {"md", "markdown", "txt", "json", "jsonl", "csv"};
// Creates of one project within one second wait for a free second; a few tries cover
// several windows creating at once.
constexpr int kIdAttempts = 5;

// Device and inode name a folder however its path is spelled, so the data root is recognised even
// when the walk reaches it through a link.
struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FileId&) const = default;
};

// stat follows links, so a link to the data root yields the data root's own id; nullopt when the
// path cannot be examined.
std::optional<FileId> file_id(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// The extension, byte for byte and case included, of a name that does not begin with a dot.
bool has_snapshot_extension(std::string_view name) {
    // The last dot decides: "ch1.draft.md" gives "md", while ".md" (dot at 0) and "README" give
    // false.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view ext = name.substr(dot + 1);
    return std::find(kSnapshotExtensions.begin(), kSnapshotExtensions.end(), ext) != kSnapshotExtensions.end();
}

// Checks each component between slashes, the last one included because i runs up to the size:
// "notes/.drafts/a.md" is hidden at ".drafts"; an empty path gives false.
bool has_hidden_component(std::string_view relative) {
    size_t i = 0;
    while (i <= relative.size()) {
        const size_t slash = std::min(relative.find('/', i), relative.size());
        if (relative.substr(i, slash - i).starts_with('.')) return true;
        i = slash + 1;
    }
    return false;
}

// The path below `root` of a path the walk built by joining names onto `root`.
std::string_view relative_to(const std::string& root, const std::string& path) {
    // A path no longer than root is root itself and gives empty. Skip covers both root spellings:
    // root "/p" or "/p/" with path "/p/a.md" both give "a.md".
    if (path.size() <= root.size()) return {};
    const size_t skip = root.ends_with('/') ? root.size() : root.size() + 1;
    return std::string_view(path).substr(std::min(skip, path.size()));
}

// Empty when there is no slash, which Folders::ensure takes as nothing to create.
std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Creates `folder` with its parents, remembering the last one made: files of one folder
// come one after another in a walk.
class Folders {
public:
    // Only the latest folder is remembered, so coming back to an earlier folder calls
    // create_directories again, which succeeds on folders that exist. last_ changes only after a
    // success.
    AppResult<void> ensure(const std::string& folder) {
        if (folder.empty() || folder == last_) return {};
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return std::unexpected(AppError::io(ec));
        last_ = folder;
        return {};
    }

private:
    std::string last_;
};

// A plain whole-file write (create or truncate): a snapshot copy is new, nobody reads it
// while it is written.
AppResult<void> write_plain(const std::string& path, std::string_view bytes) {
    // O_TRUNC replaces whatever a file of that name held; the 0666 mode is narrowed by the process
    // umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(AppError::io_errno(errno));
    while (!bytes.empty()) {
        // write may take fewer bytes than asked; the loop drops what was written and retries after
        // EINTR until nothing is left.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return std::unexpected(AppError::io_errno(err));
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    // An error from close is reported, since a failed write can still show up there.
    if (::close(fd) != 0) return std::unexpected(AppError::io_errno(errno));
    return {};
}

// Makes the snapshot's own folder, never one that exists: two creates in one second
// would otherwise mix their copies and leave one description.
AppResult<std::pair<uint64_t, std::string>> claim_snapshot_folder(const std::string& store, const TimeSource& now) {
    // The store and its parents are made first, so the mkdir below fails only on the snapshot's
    // own folder.
    std::error_code ec;
    fs::create_directories(store, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    for (int attempt = 1;; ++attempt) {
        const auto since_epoch = now().time_since_epoch();
        // A time before the epoch cannot become the unsigned seconds of an id.
        if (since_epoch.count() < 0) return std::unexpected(AppError::other("second time provided was later than self"));
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
        const uint64_t secs = static_cast<uint64_t>(seconds.count());
        std::string folder = dir_walk::join(store, fmt::format("{}{}", kIdPrefix, secs));
        // mkdir fails with EEXIST when the folder is there, so of two creates in the same second
        // only one gets it.
        if (::mkdir(folder.c_str(), 0777) == 0) return std::pair{secs, std::move(folder)};
        if (errno != EEXIST || attempt == kIdAttempts) return std::unexpected(AppError::io_errno(errno));
        // Sleeps until the next whole second, at most one second: at 12.3 s the id second is 12
        // and the wait is 13 − 12.3 = 0.7 s. After the fifth EEXIST the error is returned.
        std::this_thread::sleep_for(std::min<Clock::duration>(seconds + std::chrono::seconds(1) - since_epoch,
                                                              std::chrono::seconds(1)));
    }
}

}  // namespace

// Each project gets its own folder under the data root's "snapshots", named by
// writing_stats::project_key.
std::string snapshot_dir(std::string_view project_dir) {
    return (portable::portable_data_root() / "snapshots" / writing_stats::project_key(project_dir)).string();
}

AppResult<void> validate_snapshot_id(std::string_view id) {
    // Only digits may follow the prefix, so an id holds no slash or dot and, when joined below the
    // store in restore and remove, cannot name a folder outside it.
    const bool valid = id.starts_with(kIdPrefix) &&
                       std::all_of(id.begin() + kIdPrefix.size(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!valid) return std::unexpected(AppError::invalid_input(fmt::format("Invalid snapshot ID: {}", id)));
    return {};
}

AppResult<SnapshotMeta> create(std::string_view project_dir, const std::string& name, const TimeSource& now) {
    auto claimed = claim_snapshot_folder(snapshot_dir(project_dir), now);
    if (!claimed) return std::unexpected(claimed.error());
    const auto& [seconds, folder] = *claimed;
    const std::string files = dir_walk::join(folder, "files");
    // Should this fail, the claimed folder stays without metadata.json, and list skips it.
    if (::mkdir(files.c_str(), 0777) != 0) return std::unexpected(AppError::io_errno(errno));

    // The timestamp is the same second as the id.
    SnapshotMeta meta{.id = fmt::format("{}{}", kIdPrefix, seconds), .name = name, .timestamp = seconds};
    const std::string root(project_dir);
    // A data root inside the project (a portable folder) would otherwise copy the store
    // into the snapshot being written.
    const auto data_root = file_id(portable::portable_data_root().string());
    Folders folders;
    // The callback can only answer true or false to the walk, so the first error is kept here and
    // returned after the walk.
    std::optional<AppError> failure;

    dir_walk::Visitor visitor;
    visitor.files_through_links = true;
    // Enters every folder except the data root; when the data root cannot be examined, nothing is
    // skipped.
    visitor.enter = [&](const std::string& path, std::string_view) { return !data_root || file_id(path) != data_root; };
    visitor.file = [&](const std::string& path, std::string_view file_name, bool) {
        if (!has_snapshot_extension(file_name)) return true;
        const std::string_view relative = relative_to(root, path);
        if (has_hidden_component(relative)) return true;
        const std::string target = relative.empty() ? files : dir_walk::join(files, relative);
        if (auto made = folders.ensure(parent_of(target)); !made) {
            failure = made.error();
            return false;
        }
        auto bytes = store_file::read_bytes(path);
        if (!bytes) {
            failure = bytes.error();
            return false;
        }
        // Counts the bytes as read from the project, before writing.
        meta.total_bytes += bytes->size();
        if (auto written = write_plain(target, *bytes); !written) {
            failure = written.error();
            return false;
        }
        meta.file_count += 1;
        return true;
    };
    // The walk's own result is not used; failure alone decides.
    dir_walk::walk(root, visitor);
    if (failure) return std::unexpected(*failure);

    // Written last: a snapshot without it is unfinished and not listed.
    auto written = write_plain(dir_walk::join(folder, "metadata.json"), wire::to_pretty(wire::write(meta)));
    if (!written) return std::unexpected(written.error());
    return meta;
}

AppResult<std::vector<SnapshotMeta>> list(std::string_view project_dir) {
    std::vector<SnapshotMeta> out;
    const std::string store = snapshot_dir(project_dir);
    // A project with no snapshots yet lists as empty rather than failing.
    if (!store_file::path_exists(store)) return out;
    DIR* dir = ::opendir(store.c_str());
    if (!dir) return std::unexpected(AppError::io_errno(errno));
    std::vector<std::string> entries;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno, cleared before
        // each call, tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string_view entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..") entries.emplace_back(entry_name);
    }
    // Captured before closedir, which could change errno.
    const int listing_error = errno;
    ::closedir(dir);
    if (listing_error != 0) return std::unexpected(AppError::io_errno(listing_error));

    for (const std::string& entry : entries) {
        const std::string meta_path = dir_walk::join(dir_walk::join(store, entry), "metadata.json");
        // Folders without a description are unfinished creates and other entries, and are skipped.
        if (!store_file::path_exists(meta_path)) continue;
        auto text = store_file::read_text(meta_path);
        // A description that exists but cannot be read fails the whole listing, unlike one that
        // does not parse.
        if (!text) return std::unexpected(text.error());
        // A description that does not read is left out; the others still show.
        if (auto meta = wire::from_json_text<SnapshotMeta>(*text)) out.push_back(std::move(*meta));
    }
    // Newest first; the stable sort keeps directory order among equal timestamps.
    std::stable_sort(out.begin(), out.end(), [](const SnapshotMeta& a, const SnapshotMeta& b) { return a.timestamp > b.timestamp; });
    return out;
}

// Writes each snapshot file back over the project file of the same path. Project files the
// snapshot does not hold are left as they are.
AppResult<void> restore(std::string_view project_dir, std::string_view id) {
    if (auto valid = validate_snapshot_id(id); !valid) return valid;
    const std::string source = dir_walk::join(dir_walk::join(snapshot_dir(project_dir), id), "files");
    if (!store_file::path_exists(source)) return std::unexpected(AppError::other(fmt::format("Snapshot not found: {}", id)));

    const std::string project(project_dir);
    Folders folders;
    std::optional<AppError> failure;
    dir_walk::Visitor visitor;
    visitor.files_through_links = true;
    // Every folder is entered; create left hidden paths out, so none are expected here.
    visitor.enter = [](const std::string&, std::string_view) { return true; };
    visitor.file = [&](const std::string& path, std::string_view, bool) {
        const std::string_view relative = relative_to(source, path);
        const std::string target = relative.empty() ? project : dir_walk::join(project, relative);
        if (auto made = folders.ensure(parent_of(target)); !made) {
            failure = made.error();
            return false;
        }
        auto bytes = store_file::read_bytes(path);
        if (!bytes) {
            failure = bytes.error();
            return false;
        }
        // Through a temporary file: a full disk or a crash leaves the previous text whole.
        auto written = atomic_write::atomic_write_pieces(target, [&](const atomic_write::PieceSink& sink) { sink(*bytes); });
        if (!written) {
            // The atomic write's error carries only an errno, which becomes the returned error.
            failure = AppError::io_errno(written.error().err);
            return false;
        }
        return true;
    };
    dir_walk::walk(source, visitor);
    if (failure) return std::unexpected(*failure);
    return {};
}

AppResult<void> remove(std::string_view project_dir, std::string_view id) {
    if (auto valid = validate_snapshot_id(id); !valid) return valid;
    const std::string folder = dir_walk::join(snapshot_dir(project_dir), id);
    // A snapshot that is already gone counts as removed, so removing twice succeeds.
    if (!store_file::path_exists(folder)) return {};
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    return {};
}

}  // namespace quillory_lib::services::snapshots
