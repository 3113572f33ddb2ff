// The project folder watcher: tells every window which folders changed and which open
// files changed on disk, batching the kernel's notifications and leaving out the
// program's own saves and renames.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/app_handle.h"
#include "models/app_error.h"
#include "models/wire/wire.h"
#include "services/blake3.h"
#include "services/file_watcher/recursive_watcher.h"
#include "services/path_key.h"

namespace quillory_lib::services::file_watcher {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";
inline constexpr const char* kDirectoryChanged = "directory-changed";
inline constexpr const char* kFileChanged = "file-changed";
// Batching window, fixed by a batch's first notification.
inline constexpr std::chrono::milliseconds kBatchWindow{200};
// How long an announced own write keeps its path's notifications quiet.
inline constexpr std::chrono::seconds kWriteIgnoreWindow{2};

// Payload of "file-changed" and "directory-changed".
struct FileChangedPayload {
    std::string path;
};

struct WatchMessage {
    std::string path;
    std::optional<std::string> folder;  // the folder to report because of `path`
};

// The event task's inbox: the watcher's messages and the task's stop signal. A task ends
// at its next wait once stopped, or once the channel is closed and drained.
struct EventInbox {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<WatchMessage> messages;
    bool closed = false;   // the watcher (the only sender) is gone
    bool stopped = false;  // a stop was sent, or its sender was dropped
    bool finished = false; // the task has returned
};

// Sending end of the messages, owned by the watcher's callback; closes the channel when dropped.
class MessageSender {
public:
    explicit MessageSender(std::shared_ptr<EventInbox> inbox) : inbox_(std::move(inbox)) {}
    ~MessageSender();
    MessageSender(const MessageSender&) = delete;
    MessageSender& operator=(const MessageSender&) = delete;
    void send(WatchMessage message);

private:
    std::shared_ptr<EventInbox> inbox_;
};

// Sending end of the one-shot stop; dropping it unsent stops the task as well.
class StopSender {
public:
    explicit StopSender(std::shared_ptr<EventInbox> inbox) : inbox_(std::move(inbox)) {}
    ~StopSender() { send(); }
    StopSender(const StopSender&) = delete;
    StopSender& operator=(const StopSender&) = delete;
    void send();

private:
    std::shared_ptr<EventInbox> inbox_;
};

struct FileWatcherState {
    // One mutex over every field below. A failure that escapes while it is held marks it
    // poisoned, and every later use answers kPoisonedLock.
    std::mutex mutex;
    bool poisoned = false;

    std::unique_ptr<RecursiveWatcher> watcher;
    std::unique_ptr<StopSender> stop_signal;
    path_key::PathMap<blake3::Digest> open_files;
    path_key::PathMap<std::chrono::steady_clock::time_point> write_ignores;

    // Event tasks not yet joined; a task finishes its batch after a stop, so the state
    // waits for them when it goes away instead of leaving them to outlive it.
    std::vector<std::pair<std::thread, std::shared_ptr<EventInbox>>> tasks;

    FileWatcherState() = default;
    FileWatcherState(const FileWatcherState&) = delete;
    FileWatcherState& operator=(const FileWatcherState&) = delete;
    ~FileWatcherState();
};

// Holds FileWatcherState's mutex; poisons it when dropped by a propagating exception.
class StateLock {
public:
    explicit StateLock(FileWatcherState& state)
        : state_(&state), lock_(state.mutex), exceptions_(std::uncaught_exceptions()) {}
    StateLock(StateLock&& other) noexcept
        : state_(std::exchange(other.state_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
    ~StateLock() {
        if (state_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) state_->poisoned = true;
    }
    FileWatcherState& operator*() const { return *state_; }
    FileWatcherState* operator->() const { return state_; }

private:
    FileWatcherState* state_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
};

// Locks the state, or fails with the poisoned-lock text.
AppResult<StateLock> lock_state(FileWatcherState& state);

// Commands. `app` may be null (no windows to tell).
AppResult<void> start_file_watcher(AppHandle* app, FileWatcherState& state, const std::string& dir_path);
AppResult<void> stop_file_watcher(FileWatcherState& state);

// The watcher's callback: turns a notification into messages for the event task.
void forward_watch_event(const std::string& root, MessageSender& sender, WatchNotification notification);

// The event task: batches, filters and reports until stopped or its channel is drained.
void watch_event_loop(AppHandle* app, FileWatcherState& state, std::shared_ptr<EventInbox> inbox);

// Sends the event with FileChangedPayload {path} to every window; false when it could not.
bool emit_file_event(AppHandle* app, const std::string& event, const std::string& path);

// The program's own renames, recorded before they happen so their notifications are
// dropped once each. Texts are compared exactly.
void mark_renamed(const std::string& old_path, const std::string& new_path);
bool take_renamed(const std::string& path);

}  // namespace quillory_lib::services::file_watcher

namespace quillory_lib::models::wire {

template <>
struct Record<services::file_watcher::FileChangedPayload> {
    using T = services::file_watcher::FileChangedPayload;
    static constexpr const char* name = "FileChangedPayload";
    static constexpr const char* module = "quillory_lib::services::file_watcher";
    static auto fields() { return std::tuple{required("path", &T::path)}; }
};

}  // namespace quillory_lib::models::wire
