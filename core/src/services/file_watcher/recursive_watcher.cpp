/*
 * Watches a folder tree through one inotify descriptor, keeping one watch per folder in a table
 * from watch descriptor to path. create starts a thread that polls the inotify descriptor together
 * with an eventfd. watch sets the root and adds the tree under the same mutex the thread takes
 * while it turns each read batch into Create, Modify, Remove or Any events. Callbacks run on that
 * thread after the mutex is released. Destruction writes to the eventfd so that poll returns,
 * joins the thread and then closes both descriptors.
 */
#include "services/file_watcher/recursive_watcher.h"

#include <array>
#include <cerrno>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "models/app_error.h"

namespace quillory_lib::services::file_watcher {
namespace {

// Opening and reading are left out: they are dropped anyway and would wake us per read.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                           IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;

// Uses readdir's type when the filesystem supplies one, and only DT_UNKNOWN costs an lstat. lstat
// does not follow links, so a link to a folder is not walked.
bool is_dir_entry(const std::string& path, unsigned char d_type) {
    if (d_type == DT_DIR) return true;
    if (d_type != DT_UNKNOWN) return false;
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// An empty name returns dir unchanged, as for events about a watched folder itself. For example,
// ("/a/", "b") and ("/a", "b") both give "/a/b".
std::string join_path(const std::string& dir, const std::string& name) {
    if (name.empty()) return dir;
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

struct RecursiveWatcher::Impl {
    int inotify_fd = -1;
    int wake_fd = -1;
    Callback callback;
    std::thread thread;

    std::mutex mutex;  // the folder table, shared by `watch` and the thread
    // Maps each inotify watch descriptor to the folder path it currently stands for, and translate
    // uses it to turn an event's descriptor into a path.
    std::unordered_map<int, std::string> folders;
    std::string root;
    // The root's own descriptor, so that only the root's deletion is reported through
    // IN_DELETE_SELF.
    int root_wd = -1;

    // The eventfd write makes run's poll return, and run exits on it. Joining before closing keeps
    // the thread off closed descriptors. When create failed before starting the thread, only the
    // descriptors that were opened are closed.
    ~Impl() {
        if (thread.joinable()) {
            const uint64_t one = 1;
            (void)!write(wake_fd, &one, sizeof one);
            thread.join();
        }
        if (inotify_fd >= 0) close(inotify_fd);
        if (wake_fd >= 0) close(wake_fd);
    }

    // Watches `top` and every folder below it. With `found`, everything below `top` is
    // reported as created, for folders whose contents nobody has been told about yet.
    // Folders that vanish or cannot be read on the way are skipped; running out of
    // watches is an error, as is any failure on `top` when `strict`.
    std::expected<void, std::string> add_tree(const std::string& top, bool follow_top, bool strict,
                                              std::vector<WatchEvent>* found) {
        // A depth-first walk on an explicit stack. first marks `top`, the only folder where
        // follow_top and strict apply.
        std::vector<std::string> pending{top};
        bool first = true;
        while (!pending.empty()) {
            const std::string dir = std::move(pending.back());
            pending.pop_back();
            // Folders below `top` get IN_DONT_FOLLOW, so a link inside the tree is not followed
            // elsewhere.
            const uint32_t mask = kMask | (first && follow_top ? 0 : IN_DONT_FOLLOW);
            const int wd = inotify_add_watch(inotify_fd, dir.c_str(), mask);
            if (wd < 0) {
                const int err = errno;
                // ENOSPC (the per-user watch limit) and ENOMEM end the walk even when not strict.
                // Any other failure below `top` just skips that folder.
                if ((first && strict) || err == ENOSPC || err == ENOMEM) return std::unexpected(os_error_text(err));
                first = false;
                continue;
            }
            // A folder moved within the tree keeps its watch: the table takes its new path.
            folders[wd] = dir;
            // root_wd is set only when the walk starts at the root itself, as from watch or an
            // overflow rescan.
            if (first && dir == root) root_wd = wd;
            first = false;
            DIR* d = opendir(dir.c_str());
            // An unreadable folder keeps its watch, but its contents are not walked.
            if (!d) continue;
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name == "." || name == "..") continue;
                std::string path = join_path(dir, name);
                // With `found`, every entry, file or folder, is reported as Create before that
                // folder is walked, so a nested file comes after its parent folder.
                if (found) found->push_back({WatchKind::Create, {path}});
                if (is_dir_entry(path, e->d_type)) pending.push_back(std::move(path));
            }
            closedir(d);
        }
        return {};
    }

    // Drops the watch of `top` and of every recorded path beneath it. The slash in prefix keeps
    // "/a/b" from matching a sibling such as "/a/bc". Callers hold the mutex.
    void remove_tree(const std::string& top) {
        const std::string prefix = top.ends_with('/') ? top : top + "/";
        for (auto it = folders.begin(); it != folders.end();) {
            if (it->second == top || it->second.starts_with(prefix)) {
                inotify_rm_watch(inotify_fd, it->first);
                it = folders.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Turns one raw event into at most one reported event, plus any folder-table changes it
    // implies. Runs with the mutex held.
    void translate(const inotify_event& ev, const std::unordered_set<uint32_t>& moved_dirs,
                   std::vector<WatchEvent>& out) {
        if (ev.mask & IN_Q_OVERFLOW) {
            // Events were lost: say "something changed" at the root and pick up folders we missed.
            if (root.empty()) return;
            // The rescan reports nothing itself. Re-adding an already watched folder returns its
            // existing descriptor, so the rescan only fills in folders that were missed.
            out.push_back({WatchKind::Any, {root}});
            (void)add_tree(root, true, false, nullptr);
            return;
        }
        auto it = folders.find(ev.wd);
        // Events for descriptors no longer in the table, such as ones removed by remove_tree while
        // events were still queued, are dropped.
        if (it == folders.end()) return;
        if (ev.mask & IN_IGNORED) {
            // The kernel sends IN_IGNORED when a watch ends through deletion or inotify_rm_watch.
            // Erasing the entry keeps a reused descriptor number from mapping to a stale path.
            folders.erase(it);
            return;
        }
        const std::string dir = it->second;
        // inotify pads the name with NULs, and building from the char pointer stops at the first
        // one.
        const std::string name = ev.len > 0 ? std::string(ev.name) : std::string();
        const std::string path = join_path(dir, name);
        const bool is_dir = ev.mask & IN_ISDIR;

        if (ev.mask & IN_CREATE) {
            out.push_back({WatchKind::Create, {path}});
            // A new folder may already hold entries that arrived before its watch existed.
            // add_tree reports those into out and watches any subfolders.
            if (is_dir) (void)add_tree(path, false, false, &out);
        } else if (ev.mask & IN_MOVED_TO) {
            // When the folder's IN_MOVED_FROM came in the same read, the folder came from inside
            // the tree, and its contents are watched again without being reported.
            out.push_back({WatchKind::Create, {path}});
            // A folder moved in from outside brings contents nobody has heard of.
            if (is_dir) (void)add_tree(path, false, false, moved_dirs.contains(ev.cookie) ? nullptr : &out);
        } else if (ev.mask & (IN_DELETE | IN_MOVED_FROM)) {
            out.push_back({WatchKind::Remove, {path}});
            // A deleted or moved-away folder loses the watches of itself and of everything below
            // it, matched by path prefix.
            if (is_dir) remove_tree(path);
        } else if (ev.mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) {
            // A folder's own attribute change is reported under the folder itself.
            out.push_back({WatchKind::Modify, {path}});
        } else if (ev.mask & IN_DELETE_SELF) {
            // The deletion of any other watched folder is already reported through its parent's
            // IN_DELETE.
            if (ev.wd == root_wd) out.push_back({WatchKind::Remove, {path}});
        }
    }

    void run() {
        // The alignment lets the inotify_event casts below point at properly aligned storage.
        alignas(inotify_event) std::array<char, 64 * 1024> buf;
        std::array<pollfd, 2> fds{{{inotify_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}}};
        for (;;) {
            if (poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                callback(std::unexpected(os_error_text(errno)));
                return;
            }
            // The wake descriptor is checked before reading, so a stop request wins over pending
            // events.
            if (fds[1].revents) return;
            const ssize_t n = read(inotify_fd, buf.data(), buf.size());
            if (n < 0) {
                // The descriptor is non-blocking, so EAGAIN only means nothing was left, and the
                // loop goes back to poll.
                if (errno == EAGAIN || errno == EINTR) continue;
                callback(std::unexpected(os_error_text(errno)));
                continue;
            }
            std::vector<WatchEvent> out;
            {
                // The lock covers both passes so that watch cannot change root or the table in the
                // middle of a batch.
                std::lock_guard lock(mutex);
                // Folder moves whose both halves are in this read stay inside the tree.
                std::unordered_set<uint32_t> moved_dirs;
                // The first pass only collects the cookies of folders moved out. Each record is
                // the fixed header plus len bytes of padded name.
                for (ssize_t at = 0; at < n;) {
                    const auto* ev = reinterpret_cast<const inotify_event*>(buf.data() + at);
                    if ((ev->mask & IN_MOVED_FROM) && (ev->mask & IN_ISDIR)) moved_dirs.insert(ev->cookie);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                }
                for (ssize_t at = 0; at < n;) {
                    const auto* ev = reinterpret_cast<const inotify_event*>(buf.data() + at);
                    translate(*ev, moved_dirs, out);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                }
            }
            // Callbacks run after unlocking, so a callback may call watch without deadlocking.
            for (auto& e : out) callback(std::move(e));
        }
    }
};

RecursiveWatcher::RecursiveWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

RecursiveWatcher::~RecursiveWatcher() = default;

// The thread gets a raw pointer to Impl. This holds because the watcher owns Impl and Impl's
// destructor joins the thread first. An early return destroys impl before any thread has started.
std::expected<std::unique_ptr<RecursiveWatcher>, std::string> RecursiveWatcher::create(Callback callback) {
    auto impl = std::make_unique<Impl>();
    impl->inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl->inotify_fd < 0) return std::unexpected(os_error_text(errno));
    impl->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->wake_fd < 0) return std::unexpected(os_error_text(errno));
    impl->callback = std::move(callback);
    impl->thread = std::thread([p = impl.get()] { p->run(); });
    return std::unique_ptr<RecursiveWatcher>(new RecursiveWatcher(std::move(impl)));
}

// A relative root is joined to the working folder, so "notes" in "/home/u" becomes
// "/home/u/notes". Calling watch again replaces root but keeps the watches already added.
std::expected<void, std::string> RecursiveWatcher::watch(const std::string& root) {
    std::string absolute = root;
    if (root.empty() || root.front() != '/') {
        std::array<char, 4096> cwd{};
        if (!getcwd(cwd.data(), cwd.size())) return std::unexpected(os_error_text(errno));
        absolute = join_path(cwd.data(), root);
    }
    std::lock_guard lock(impl_->mutex);
    impl_->root = absolute;
    // strict makes any failure on the root an error, and follow_top lets the root be a link.
    return impl_->add_tree(absolute, true, true, nullptr);
}

}  // namespace quillory_lib::services::file_watcher
