// The platform folder watcher: one folder and everything below it, on inotify.
// inotify watches single folders, so this keeps one watch per folder, adds watches for
// folders created or moved in later (reporting what they already hold, which may have
// arrived before the watch did) and drops them for folders that go away. Notifications
// go to a callback on the watcher's own thread.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillory_lib::services::file_watcher {

enum class WatchKind { Any, Access, Create, Modify, Remove, Other };

struct WatchEvent {
    WatchKind kind = WatchKind::Any;
    std::vector<std::string> paths;  // each begins with the watched root as given
};

// A notification: an event, or the text of an error the watcher ran into.
using WatchNotification = std::expected<WatchEvent, std::string>;

class RecursiveWatcher {
public:
    using Callback = std::function<void(WatchNotification)>;

    // Starts the notification thread; the error is the system's text.
    static std::expected<std::unique_ptr<RecursiveWatcher>, std::string> create(Callback callback);
    // Stops the thread; the callback is not called again and is destroyed with the watcher.
    ~RecursiveWatcher();
    RecursiveWatcher(const RecursiveWatcher&) = delete;
    RecursiveWatcher& operator=(const RecursiveWatcher&) = delete;

    // Watches `root` (made absolute against the current folder when relative, a link
    // followed) and every folder below it. The error is the system's text.
    std::expected<void, std::string> watch(const std::string& root);

    struct Impl;

private:
    explicit RecursiveWatcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// "dir/name", without doubling a separator that `dir` already ends with.
std::string join_path(const std::string& dir, const std::string& name);

}  // namespace quillory_lib::services::file_watcher
