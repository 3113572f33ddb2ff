/*
 * Runs long-lived child processes under string ids. spawn starts a child with a stdin pipe and
 * stores a Session under the registry mutex. A detached waiter thread then relays stdout and
 * stderr through two LineRelays, emits an exit or error event, and removes the entry only if its
 * generation still matches. send finds the session under the registry mutex but writes under that
 * session's own lock. kill, and a spawn that replaces an id, request stop on the session's
 * stop_source, which the waiter passed to wait as its cancel token.
 */
#include "services/agent_process/agent_process.h"

#include <thread>
#include <utility>

#include "services/text.h"

namespace quillory_lib::services::agent_process {

namespace cp = child_process;

LineRelay::LineRelay(Event::Kind kind, EmitFn emit)
    : kind_(kind), emit_(std::move(emit)), splitter_([this](std::string_view l) { line(l, !finishing_); }) {}

void LineRelay::feed(std::string_view chunk) { splitter_.feed(chunk); }

// Call once after the last feed, so a final line without "\n" is still emitted.
void LineRelay::finish() {
    // The splitter hands an unterminated rest over through the same callback.
    finishing_ = true;
    splitter_.finish();
}

void LineRelay::line(std::string_view text, bool terminated) {
    // Once stopped, lines are dropped, but feed keeps being called, so the pipe is still drained.
    if (stopped_) return;
    // Only a terminated line loses its "\r": "ok\r\n" is sent as "ok", while an unterminated
    // "ok\r" at finish is sent unchanged.
    if (terminated && !text.empty() && text.back() == '\r') text.remove_suffix(1);
    // The invalid line itself is not emitted, and neither is any line after it.
    if (!text::is_valid_utf8(text)) {
        stopped_ = true;
        return;
    }
    emit_(Event{kind_, std::string(text), std::nullopt});
}

struct Registry::Session {
    // Unique per spawn, taken from next_generation_ under the registry mutex, so a waiter can tell
    // its own entry from a newer one under the same id.
    std::uint64_t generation = 0;
    std::shared_ptr<cp::Child> child;
    std::stop_source stop;
    std::mutex write_lock;  // keeps one send's line and line feed together, sends in order

    // Dropping an entry always ends its process.
    ~Session() { stop.request_stop(); }
};

std::expected<void, cp::RunError> Registry::spawn(const std::string& id, const cp::Command& command, EmitFn emit) {
    auto started = cp::Child::spawn(command, cp::Stdin::Pipe);
    if (!started) return std::unexpected(started.error());

    auto session = std::make_shared<Session>();
    session->child = std::make_shared<cp::Child>(std::move(*started));
    std::shared_ptr<Session> replaced;
    {
        std::lock_guard guard(mutex_);
        session->generation = next_generation_++;
        auto& slot = sessions_[id];
        replaced = std::exchange(slot, session);
    }
    // Stopped outside the mutex; the old waiter later sees a different generation and leaves the
    // new entry alone.
    if (replaced) replaced->stop.request_stop();

    // Captures the child and the stop token, not the Session, and only a weak pointer to the
    // registry, so the thread keeps neither of them alive.
    std::thread([weak = weak_from_this(), id, generation = session->generation, child = session->child,
                 stop = session->stop.get_token(), emit = std::move(emit), grace = kill_grace]() mutable {
        LineRelay out(Event::Kind::StdoutLine, emit);
        LineRelay err(Event::Kind::StderrLine, emit);
        cp::RunOptions options;
        options.stdout_cap = 0;  // relayed, not kept
        options.stderr_cap = 0;
        options.on_stdout = [&](std::string_view chunk) { out.feed(chunk); };
        options.on_stderr = [&](std::string_view chunk) { err.feed(chunk); };
        options.cancel = stop;
        options.kill_grace = grace;
        // Blocks until the process ends; a stop request on the token makes wait end it after
        // kill_grace.
        auto outcome = child->wait(options);
        // Flushed before the exit event, so partial last lines come first.
        out.finish();
        err.finish();
        if (outcome) {
            Event exit{Event::Kind::Exit, {}, std::nullopt};
            // Code stays empty for a signalled end, which matches the Event contract.
            if (outcome->end != cp::Outcome::End::Signalled && outcome->signal == 0) exit.code = outcome->exit_code;
            emit(exit);
        } else {
            emit(Event{Event::Kind::Error, "wait failed: " + outcome.error().text(), std::nullopt});
        }
        // If the registry is gone, nothing is left to clean.
        if (auto self = weak.lock()) self->remove_if_own(id, generation);
    }).detach();
    return {};
}

std::expected<void, SendError> Registry::send(const std::string& id, std::string_view line) {
    std::shared_ptr<Session> session;
    {
        std::lock_guard guard(mutex_);
        const auto it = sessions_.find(id);
        if (it == sessions_.end()) return std::unexpected(SendError{SendStage::Unknown, 0});
        session = it->second;
    }
    std::lock_guard write(session->write_lock);
    // "hi" takes two writes ("hi", then "\n"), "hi\n" one, and "" only "\n"; each failure reports
    // its stage and errno.
    if (const int e = session->child->write_stdin(line)) return std::unexpected(SendError{SendStage::Line, e});
    if (line.empty() || line.back() != '\n') {
        if (const int e = session->child->write_stdin("\n")) return std::unexpected(SendError{SendStage::Newline, e});
    }
    return {};
}

void Registry::kill(const std::string& id) {
    std::shared_ptr<Session> removed;
    {
        std::lock_guard guard(mutex_);
        const auto it = sessions_.find(id);
        if (it == sessions_.end()) return;
        // Held past the block, so the Session destructor never runs under the mutex.
        removed = std::move(it->second);
        sessions_.erase(it);
    }
    // Signalled here, not only when the last holder lets go: a send stuck on a full pipe
    // still holds the entry, and only the process's end frees it.
    removed->stop.request_stop();
}

// Answers for this moment only; a waiter may remove the entry right after.
bool Registry::contains(const std::string& id) {
    std::lock_guard guard(mutex_);
    return sessions_.contains(id);
}

void Registry::remove_if_own(const std::string& id, std::uint64_t generation) {
    // Declared before the guard, so it is destroyed after the mutex is released, and the Session
    // destructor runs unlocked.
    std::shared_ptr<Session> removed;
    std::lock_guard guard(mutex_);
    const auto it = sessions_.find(id);
    // An entry already replaced or killed is left as it is.
    if (it == sessions_.end() || it->second->generation != generation) return;
    removed = std::move(it->second);
    sessions_.erase(it);
}

}  // namespace quillory_lib::services::agent_process
