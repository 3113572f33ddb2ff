// rename_item, move_item, delete_item and broadcast_file_renamed.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "commands/file/file.h"
#include "services/entry_names.h"
#include "services/file_watcher/file_watcher.h"
#include "services/path_guard.h"
#include "services/portable.h"
#include "services/text.h"

namespace quillory_lib::commands::file {
namespace names = services::entry_names;
namespace {

// Resolves links and relative parts with realpath, whose malloc'd buffer the unique_ptr frees with
// std::free. It answers nullopt when the path does not exist or cannot be resolved, and turns the
// result into UTF-8 lossily. Unlike encoding_key it has no fallback, so rename_item only moves an
// encoding entry when both ends resolve.
std::optional<std::string> canonical_text(const std::string& path) {
    std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
    if (!resolved) return std::nullopt;
    return services::text::lossy_utf8(resolved.get());
}

// The path resolved as far as it exists, without a trailing separator.
std::string resolved_text(const std::filesystem::path& path) {
    std::error_code ec;
    // weakly_canonical resolves links in the part of the path that exists and keeps the rest as
    // written.
    std::string text = std::filesystem::weakly_canonical(path, ec).string();
    // On error the path is only made absolute and normalised, with no link resolution.
    if (ec) text = std::filesystem::absolute(path, ec).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// The home folder, the data root and every folder holding either: removing one of them
// takes everything the user keeps with it. `folder` is resolved.
bool holds_user_data(const std::string& folder) {
    // The root holds everything, and trimming the trailing '/' would not work for it.
    if (folder == "/") return true;
    const auto holds = [&](const std::filesystem::path& inner) {
        const std::string text = resolved_text(inner);
        // The added '/' keeps sibling names from matching: a folder "/srv/notes" holds
        // "/srv/notes/a" but not "/srv/notesbak".
        return text == folder || text.starts_with(folder + "/");
    };
    // The home folder goes through resolved_text like `folder`, so both sides compare with links
    // resolved.
    if (const auto home = services::portable::home_dir(); home && holds(*home)) return true;
    const auto* settled = services::portable::settled_config();
    // With no settled config, only the home folder and the root are protected.
    return settled && holds(settled->data_root);
}

// Renames without ever replacing what is at `to`: a dangling link or an entry that
// appeared since the caller looked makes it fail with EEXIST.
int rename_no_replace(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the kernel refuse atomically when anything, even a dangling link, is
    // at `to`.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL and ENOSYS mean the flag or the call is unsupported. Any other error is the rename's
    // own answer.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the flag: look once more, as close to the rename as we can.
    struct stat st;
    // lstat rather than stat, so a dangling link at `to` still counts as taken.
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

// Renames within the same parent folder. The order of checks is: allowed path, existing source,
// valid name, known parent. The result is the path actually used.
AppResult<std::string> rename_item(EncodingState& state, const std::string& old_path_arg, const std::string& new_name,
                                   std::optional<bool> allow_collision_bump) {
    auto old_path = services::path_guard::ensure_path_allowed(old_path_arg);
    if (!old_path) return std::unexpected(old_path.error());
    if (!names::exists(*old_path)) return std::unexpected(AppError::file_not_found(old_path_arg));
    auto name = services::path_guard::validate_filename(new_name);
    if (!name) return std::unexpected(name.error());
    const auto parent = names::parent(*old_path);
    if (!parent) return std::unexpected(AppError::other("Cannot determine parent directory"));

    std::string target = names::join(*parent, *name);
    // A name that resolves to the entry being renamed is not a collision, so renaming to its
    // current name passes.
    auto collides = [&](const std::string& candidate) {
        return names::exists(candidate) && !names::same_path(candidate, *old_path);
    };
    if (collides(target)) {
        if (!allow_collision_bump.value_or(false)) return std::unexpected(AppError::other(fmt::format("Already exists: {}", target)));
        // Folders too are split at their last dot here.
        const auto split = names::split_name(*name);
        // Numbers start at 2 and go up until a free name is found. There is no upper bound.
        for (unsigned n = 2; collides(target); ++n) target = names::join(*parent, names::numbered_file_name(split, n));
    }

    // The old key has to be taken before the rename, while realpath can still find the entry.
    const auto old_key = canonical_text(*old_path);
    // The watcher is told of the pair before the rename runs, and it is told even if the rename
    // then fails.
    services::file_watcher::mark_renamed(*old_path, target);
    // When the target is the same entry, no rename is made and the path is returned as is.
    if (!names::same_path(target, *old_path)) {
        if (const int err = rename_no_replace(*old_path, target); err != 0) return std::unexpected(AppError::io_errno(err));
    }
    const auto new_key = canonical_text(target);

    // The map is changed only when both keys resolved and differ. The value is moved over from the
    // extracted node, and any entry already under the new key is replaced. If the old key had no
    // entry, nothing changes.
    if (old_key && new_key && *old_key != *new_key) {
        std::lock_guard guard(state.mutex);
        // The rename has happened; a poisoned map is left alone rather than reported as a failed rename.
        if (!state.poisoned) {
            if (auto node = state.encodings.extract(*old_key)) state.encodings.insert_or_assign(*new_key, std::move(node.mapped()));
        }
    }
    return target;
}

// Moves `source` into the folder `target_arg` under its own name, numbering the name on a clash.
// The result is the new path.
AppResult<std::string> move_item(const std::string& source_arg, const std::string& target_arg) {
    auto source = services::path_guard::ensure_path_allowed(source_arg);
    if (!source) return std::unexpected(source.error());
    auto target_dir = services::path_guard::ensure_path_allowed(target_arg);
    if (!target_dir) return std::unexpected(target_dir.error());

    if (!names::exists(*source)) return std::unexpected(AppError::file_not_found(source_arg));
    struct stat st;
    if (::stat(target_dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::unexpected(AppError::not_a_directory(target_arg));

    // Both paths are resolved with realpath so that the checks below compare real locations, not
    // the spellings given.
    std::unique_ptr<char, void (*)(void*)> canon_source(::realpath(source->c_str(), nullptr), std::free);
    if (!canon_source) return std::unexpected(AppError::io_errno(errno));
    std::unique_ptr<char, void (*)(void*)> canon_target(::realpath(target_dir->c_str(), nullptr), std::free);
    if (!canon_target) return std::unexpected(AppError::io_errno(errno));

    // Refuses a target inside the source, which would move a folder under itself.
    if (names::starts_with_path(canon_target.get(), canon_source.get()))
        return std::unexpected(AppError::invalid_input("Cannot move a folder into its own descendant"));
    if (const auto source_parent = names::parent(canon_source.get());
        source_parent && names::same_path(*source_parent, canon_target.get()))
        return std::unexpected(AppError::invalid_input("Source is already in the target directory"));

    // The name comes from the path as given, not the resolved one, so a link keeps its own name.
    // rename moves the link itself.
    const auto name = names::file_name(*source);
    if (!name) return std::unexpected(AppError::invalid_input("Source has no file name"));
    const std::string name_text = services::text::lossy_utf8(*name);
    const auto split = names::split_name(name_text);

    std::string destination = names::join(*target_dir, name_text);
    // The plain name is tried first, then numbers from 2. The loop ends only on success or on an
    // error other than EEXIST.
    for (unsigned n = 2;; ++n) {
        if (!names::exists(destination)) {
            const int err = rename_no_replace(*source, destination);
            if (err == 0) return destination;
            // Taken since we looked, or a dangling link sits there: the next number.
            if (err != EEXIST) return std::unexpected(AppError::io_errno(err));
        }
        destination = names::join(*target_dir, names::numbered_file_name(split, n));
    }
}

AppResult<void> delete_item(const std::string& path_arg) {
    auto path = services::path_guard::ensure_path_allowed(path_arg);
    if (!path) return std::unexpected(path.error());
    if (!names::exists(*path)) return std::unexpected(AppError::file_not_found(path_arg));

    struct stat own;
    // lstat, so the entry is judged by itself and not by a link's target.
    if (::lstat(path->c_str(), &own) != 0) return std::unexpected(AppError::io_errno(errno));
    // A link goes by itself; what it points to stays.
    if (S_ISLNK(own.st_mode) || !S_ISDIR(own.st_mode)) {
        if (::unlink(path->c_str()) != 0) return std::unexpected(AppError::io_errno(errno));
        return {};
    }
    // A real folder is refused when it is the root, the home folder, the data root or any ancestor
    // of these.
    if (holds_user_data(resolved_text(*path))) return std::unexpected(AppError::path_not_allowed(path_arg));
    std::error_code ec;
    // remove_all can fail partway, and entries removed before the error stay removed.
    std::filesystem::remove_all(*path, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    return {};
}

// Emits the event with both paths exactly as given. Nothing is checked, and it always succeeds.
AppResult<void> broadcast_file_renamed(AppHandle& app, const std::string& old_path, const std::string& new_path) {
    app.emit(kFileRenamedEvent, models::wire::write(FileRenamedPayload{old_path, new_path}));
    return {};
}

}  // namespace quillory_lib::commands::file
