/*
 * Watches a project folder and reports changes to every window. The watcher's callback turns each
 * notification into messages pushed into an EventInbox; one thread per start drains that inbox in
 * batches of at most kBatchWindow, drops the program's own renames, emits "directory-changed" for
 * each folder and then "file-changed" for open files whose content hash moved. FileWatcherState
 * keeps the watcher, stop signal, hashes, write-ignore stamps and task threads under one poisoning
 * mutex. Renames live in a separate process-wide set guarded by g_renamed_mutex.
 */
#include "services/file_watcher/file_watcher.h"

#include <sys/stat.h>

#include <filesystem>
#include <unordered_set>

#include "services/file_watcher/open_files.h"
#include "services/text.h"

namespace quillory_lib::services::file_watcher {
namespace {

constexpr std::string_view kTempSuffix = ".quillory-tmp";

// Trailing slashes are skipped: "/a/b//" gives "b"; "" and "///" give "".
std::string last_component(const std::string& path) {
    const size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return {};
    const size_t slash = path.rfind('/', end);
    const size_t begin = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(begin, end + 1 - begin);
}

// "/a//b/" gives "/a", "/a" gives "/", and a bare "a" has none.
std::optional<std::string> parent_of(const std::string& path) {
    const size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return std::nullopt;  // "/" or "": no parent
    const size_t slash = path.rfind('/', end);
    if (slash == std::string::npos) return std::nullopt;
    const size_t keep = path.find_last_not_of('/', slash);
    return keep == std::string::npos ? std::string("/") : path.substr(0, keep + 1);
}

// stat follows links, so a deleted path or a folder fails this test and file_pass skips it.
bool is_regular_file(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::mutex g_renamed_mutex;
// Shared by every state and task in the process, created on first use.
std::unordered_set<std::string>& renamed_paths() {
    static std::unordered_set<std::string> paths;
    return paths;
}

// Waits for the first message of a batch; nullopt when the task is to end.
std::optional<WatchMessage> wait_first(EventInbox& inbox) {
    std::unique_lock lock(inbox.mutex);
    inbox.ready.wait(lock, [&] { return inbox.stopped || inbox.closed || !inbox.messages.empty(); });
    // A stop wins over waiting messages: they belong to a project being left.
    if (inbox.stopped || inbox.messages.empty()) return std::nullopt;
    WatchMessage m = std::move(inbox.messages.front());
    inbox.messages.pop_front();
    return m;
}

// Appends what arrives until the window that `first` opened closes. Stops are not
// watched here: a batch under way is always delivered.
std::vector<WatchMessage> collect(EventInbox& inbox, WatchMessage first) {
    std::vector<WatchMessage> batch{std::move(first)};
    // Fixed once per batch: with a first message at t, one arriving at t+150 ms joins, while one
    // at t+210 ms starts the next batch.
    const auto deadline = std::chrono::steady_clock::now() + kBatchWindow;
    std::unique_lock lock(inbox.mutex);
    for (;;) {
        while (!inbox.messages.empty()) {
            batch.push_back(std::move(inbox.messages.front()));
            inbox.messages.pop_front();
        }
        // A closed channel can receive nothing more, so the batch ends without waiting out the
        // window.
        if (inbox.closed) break;
        // False only on timeout with nothing new, which ends the batch.
        if (!inbox.ready.wait_until(lock, deadline, [&] { return inbox.closed || !inbox.messages.empty(); })) break;
    }
    return batch;
}

// Hashes and reports changed open files while holding the state lock for the whole pass.
void file_pass(AppHandle* app, FileWatcherState& state, const path_key::PathSet& changed_files) {
    auto locked = lock_state(state);
    // A poisoned state drops the whole pass silently.
    if (!locked) return;
    StateLock& s = *locked;
    for (const std::string& path : changed_files.paths()) {
        if (!is_regular_file(path)) continue;
        if (auto* since = s->write_ignores.find(path)) {
            const auto now = std::chrono::steady_clock::now();
            // A stamp in the future counts as no time elapsed.
            const auto elapsed = *since > now ? std::chrono::steady_clock::duration::zero() : now - *since;
            // Truncated to whole seconds: 1.9 s reads as 1 s and stays quiet; from 2 s on, the
            // stamp is erased and the file is checked.
            if (std::chrono::duration_cast<std::chrono::seconds>(elapsed) < kWriteIgnoreWindow) continue;
            s->write_ignores.erase(path);
        }
        auto* stored = s->open_files.find(path);
        if (!stored) continue;
        auto digest = hash_file_contents(path);
        // An unreadable file keeps its old digest and is not reported.
        if (!digest || *digest == *stored) continue;
        (void)emit_file_event(app, kFileChanged, text::lossy_utf8(path));
        *stored = *digest;
    }
}

// Batches until the task is to end: collect, drop own renames, report folders, then files.
void run_batches(AppHandle* app, FileWatcherState& state, EventInbox& inbox) {
    while (auto first = wait_first(inbox)) {
        const std::vector<WatchMessage> batch = collect(inbox, std::move(*first));

        path_key::PathSet changed_folders, changed_files;
        for (const WatchMessage& m : batch) {
            // Each mark is consumed once, so a second notice for the same path in one batch passes
            // through.
            if (take_renamed(text::lossy_utf8(m.path))) continue;
            if (m.folder) changed_folders.insert(*m.folder);
            changed_files.insert(m.path);
        }
        for (const std::string& folder : changed_folders.paths()) {
            (void)emit_file_event(app, kDirectoryChanged, text::lossy_utf8(folder));
        }
        file_pass(app, state, changed_files);
    }
}

}  // namespace

// Closing lets the task finish once the inbox is drained; notification happens after the lock is
// released.
MessageSender::~MessageSender() {
    {
        std::lock_guard lock(inbox_->mutex);
        inbox_->closed = true;
    }
    inbox_->ready.notify_all();
}

void MessageSender::send(WatchMessage message) {
    {
        std::lock_guard lock(inbox_->mutex);
        if (inbox_->finished) return;  // nobody receives any more
        inbox_->messages.push_back(std::move(message));
    }
    inbox_->ready.notify_all();
}

void StopSender::send() {
    {
        std::lock_guard lock(inbox_->mutex);
        inbox_->stopped = true;
    }
    inbox_->ready.notify_all();
}

// Fields are moved out under the lock, but threads are joined after it is released, since a task
// in file_pass takes the same mutex and joining while holding it would deadlock.
FileWatcherState::~FileWatcherState() {
    std::unique_ptr<RecursiveWatcher> w;
    std::unique_ptr<StopSender> stop;
    decltype(tasks) running;
    {
        std::lock_guard lock(mutex);
        w = std::move(watcher);
        stop = std::move(stop_signal);
        running = std::move(tasks);
    }
    w.reset();
    // Dropping the stop sender sends a stop, so every task ends at its next wait.
    stop.reset();
    for (auto& [thread, inbox] : running) thread.join();
}

// On a poisoned state the StateLock is destroyed normally, releasing the mutex without poisoning
// it again.
AppResult<StateLock> lock_state(FileWatcherState& state) {
    StateLock lock(state);
    if (state.poisoned) return std::unexpected(AppError::other(kPoisonedLock));
    return lock;
}

// With root "/p", "/p/notes/a.md" reports folder "/p/notes" and "/p" reports itself, while
// temporary files report no folder but are still sent.
void forward_watch_event(const std::string& root, MessageSender& sender, WatchNotification notification) {
    if (!notification) return;
    if (notification->kind == WatchKind::Access || notification->kind == WatchKind::Other) return;
    const std::string root_key = path_key::key_of(root);
    for (auto& path : notification->paths) {
        std::optional<std::string> folder;
        const std::string name = last_component(path);
        const bool temp = text::is_valid_utf8(name) && name.ends_with(kTempSuffix);
        if (temp) folder = std::nullopt;
        else if (path_key::key_of(path) == root_key) folder = path;
        else folder = parent_of(path);
        sender.send({std::move(path), std::move(folder)});
    }
}

// True whenever there is an app; it says nothing about whether any window received the event.
bool emit_file_event(AppHandle* app, const std::string& event, const std::string& path) {
    if (!app) return false;
    app->emit(event, models::wire::write(FileChangedPayload{path}));
    return true;
}

// Both names are marked, so one notice on either side is dropped.
void mark_renamed(const std::string& old_path, const std::string& new_path) {
    std::lock_guard lock(g_renamed_mutex);
    renamed_paths().insert(old_path);
    renamed_paths().insert(new_path);
}

bool take_renamed(const std::string& path) {
    std::lock_guard lock(g_renamed_mutex);
    return renamed_paths().erase(path) > 0;
}

void watch_event_loop(AppHandle* app, FileWatcherState& state, std::shared_ptr<EventInbox> inbox) {
    try {
        run_batches(app, state, *inbox);
    } catch (...) {
        // A failure ends this task only; a lock it held is poisoned on the way out.
    }
    // Marking finished makes later sends drop their messages and lets the next start reap and join
    // this thread.
    std::lock_guard lock(inbox->mutex);
    inbox->finished = true;
    inbox->messages.clear();
}


AppResult<void> start_file_watcher(AppHandle* app, FileWatcherState& state, const std::string& dir_path) {
    struct stat st{};
    if (stat(dir_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::unexpected(AppError::not_a_directory(dir_path));

    auto inbox = std::make_shared<EventInbox>();
    std::string root = dir_path;
    // Relative roots are made absolute, so forward_watch_event compares them with the absolute
    // paths in notifications.
    if (root.empty() || root.front() != '/') {
        std::error_code ec;
        root = join_path(std::filesystem::current_path(ec).string(), dir_path);
    }
    auto sender = std::make_shared<MessageSender>(inbox);
    auto created = RecursiveWatcher::create([root, sender](WatchNotification n) {
        forward_watch_event(root, *sender, std::move(n));
    });
    // On this and the next failure, no thread has started and the state is untouched.
    if (!created) return std::unexpected(AppError::other("Failed to create file watcher: " + created.error()));
    std::unique_ptr<RecursiveWatcher> watcher = std::move(*created);
    sender.reset();  // the callback now holds the only sender
    if (auto watched = watcher->watch(root); !watched) {
        return std::unexpected(AppError::other("Failed to watch directory: " + watched.error()));
    }
    auto stop = std::make_unique<StopSender>(inbox);

    std::unique_ptr<RecursiveWatcher> old_watcher;
    std::unique_ptr<StopSender> old_stop;
    std::vector<std::thread> finished;
    {
        auto locked = lock_state(state);
        if (!locked) return std::unexpected(locked.error());
        StateLock& s = *locked;
        old_watcher = std::exchange(s->watcher, std::move(watcher));
        old_stop = std::exchange(s->stop_signal, std::move(stop));
        // Reap tasks that have ended, so restarts do not pile up threads.
        std::erase_if(s->tasks, [&](auto& task) {
            std::lock_guard inbox_lock(task.second->mutex);
            if (!task.second->finished) return false;
            finished.push_back(std::move(task.first));
            return true;
        });
        // Each start gets a fresh inbox, shared by the thread and its tasks entry.
        s->tasks.emplace_back(std::thread(watch_event_loop, app, std::ref(state), inbox), inbox);
    }
    // The old watcher's thread is joined outside the lock; its task ends at its next wait.
    old_watcher.reset();
    // Sends a stop to the previous task, which still finishes any batch under way.
    old_stop.reset();
    // These threads had already returned, so each join completes at once.
    for (auto& t : finished) t.join();
    return {};
}

AppResult<void> stop_file_watcher(FileWatcherState& state) {
    auto locked = lock_state(state);
    if (!locked) return std::unexpected(locked.error());
    StateLock& s = *locked;
    s->watcher.reset();
    // Only when started and not yet stopped; the task's thread stays in tasks until the next start
    // or the state's destructor joins it.
    if (auto stop = std::move(s->stop_signal)) stop->send();
    return {};
}

}  // namespace quillory_lib::services::file_watcher
