/*
 * Walks a folder tree depth-first, reporting folders to the Visitor's `enter` and regular files to
 * its `file`. `walk` stats the root once, following links, and either reports it as a lone file or
 * hands it to `walk_folder`. `walk_folder` lists one folder through `list`, classifies each entry
 * with `kind_of`, and recurses when `enter` agrees. A false from `file` returns through every
 * recursive call and ends the walk.
 */
#include "services/dir_walk.h"

#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillory_lib::services::dir_walk {
namespace {

enum class Kind { File, Folder, Skip };

struct Entry {
    std::string name;
    Kind kind;
};

// A link to a file, when followed, is that file; a link to a folder is never a folder.
Kind link_kind(int dir_fd, const char* name, bool follow) {
    struct stat st{};
    // Without following, or when the link dangles, the link is skipped.
    if (!follow || fstatat(dir_fd, name, &st, 0) != 0) return Kind::Skip;
    return S_ISREG(st.st_mode) ? Kind::File : Kind::Skip;
}

Kind kind_of(int dir_fd, const char* name, unsigned char d_type, bool follow_links) {
    switch (d_type) {
        case DT_REG: return Kind::File;
        case DT_DIR: return Kind::Folder;
        case DT_LNK: return link_kind(dir_fd, name, follow_links);
        // When the file system leaves d_type unset, fstatat without following links supplies the
        // type, so a link still reaches link_kind.
        case DT_UNKNOWN: break;
        default: return Kind::Skip;  // devices, sockets, FIFOs
    }
    struct stat st{};
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Skip;
    if (S_ISREG(st.st_mode)) return Kind::File;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    if (S_ISLNK(st.st_mode)) return link_kind(dir_fd, name, follow_links);
    return Kind::Skip;
}

// The folder's entries, read whole and closed before descending so deep trees do not
// hold one open folder per level.
std::vector<Entry> list(const std::string& dir, bool follow_links) {
    std::vector<Entry> entries;
    DIR* d = opendir(dir.c_str());
    if (!d) return entries;
    while (dirent* e = readdir(d)) {
        // Skips "." and "..", which would revisit this folder or climb out of the tree.
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
        const Kind kind = kind_of(dirfd(d), e->d_name, e->d_type, follow_links);
        if (kind != Kind::Skip) entries.push_back({e->d_name, kind});
    }
    closedir(d);
    return entries;
}

bool walk_folder(const std::string& dir, const Visitor& visitor) {
    for (const Entry& e : list(dir, visitor.files_through_links)) {
        std::string path = join(dir, e.name);
        if (e.kind == Kind::Folder) {
            // A refused folder is passed over; only a walk ended inside the subtree stops this
            // level.
            if (visitor.enter(path, e.name) && !walk_folder(path, visitor)) return false;
        } else if (!visitor.file(path, e.name, false)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string join(const std::string& dir, std::string_view name) {
    std::string out = dir;
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

void walk(const std::string& root, const Visitor& visitor) {
    struct stat st{};
    // A missing or unreadable root produces no callbacks.
    if (stat(root.c_str(), &st) != 0) return;
    if (S_ISREG(st.st_mode)) {
        // The root file's name is the text after its last slash, so "notes/a.txt" reports "a.txt".
        const size_t slash = root.rfind('/');
        (void)visitor.file(root, slash == std::string::npos ? std::string_view(root) : std::string_view(root).substr(slash + 1),
                           true);
        return;
    }
    if (S_ISDIR(st.st_mode)) (void)walk_folder(root, visitor);
}

}  // namespace quillory_lib::services::dir_walk
