// Long-lived agent processes keyed by a session id: each one's output is relayed line by
// line as events, lines are written to its standard input, and it is stopped on request
// (SIGTERM to its group, SIGKILL 2 s later when it ignores that).
//
// Contract:
// - One waiter thread per process follows it through the child-process runner, cutting
//   both pipes into lines; its "exit" (or "error") event comes only after both pipes are
//   drained, so the last lines of a reply are never reported after the end.
// - A line that is not valid UTF-8 ends that pipe's events; the pipe is still read to its
//   end so the process never blocks on it.
// - Each entry carries a generation: the waiter of a replaced process never removes the
//   entry of the newer one under the same id.
// - Writes happen outside the registry lock, under a per-session lock, so a process that
//   stops reading holds up only its own sends; a kill ends it and so the stuck write.
// - Writing to a process that has ended fails with EPIPE and never raises SIGPIPE.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "services/child_process/child_process.h"

namespace quillory_lib::services::agent_process {

struct Event {
    enum class Kind { StdoutLine, StderrLine, Exit, Error };
    Kind kind = Kind::StdoutLine;
    std::string data;           // the line, or the error text
    std::optional<int> code;    // exit code; absent when a signal ended the process
};

using EmitFn = std::function<void(const Event&)>;

// Cuts one pipe's output into line events: one "\n" and then one "\r" are taken off a
// line; an unterminated last line keeps a trailing "\r". After a line that is not valid
// UTF-8 nothing more is sent.
class LineRelay {
public:
    LineRelay(Event::Kind kind, EmitFn emit);
    void feed(std::string_view chunk);
    void finish();

private:
    void line(std::string_view text, bool terminated);
    Event::Kind kind_;
    EmitFn emit_;
    bool stopped_ = false;
    bool finishing_ = false;
    child_process::LineSplitter splitter_;
};

enum class SendStage { Unknown, Line, Newline };
struct SendError {
    SendStage stage = SendStage::Unknown;
    int code = 0;  // errno of the failed write
};

class Registry : public std::enable_shared_from_this<Registry> {
public:
    static std::shared_ptr<Registry> create() { return std::shared_ptr<Registry>(new Registry()); }

    // Starts the process and registers it under `id`, ending a process registered
    // there before. `emit` is called from the session's waiter thread.
    std::expected<void, child_process::RunError> spawn(const std::string& id, const child_process::Command& command,
                                                        EmitFn emit);
    // Writes the line, then a "\n" unless it ends with one.
    std::expected<void, SendError> send(const std::string& id, std::string_view line);
    // Stops the process under `id`; an unknown id does nothing.
    void kill(const std::string& id);
    bool contains(const std::string& id);

    std::chrono::milliseconds kill_grace{2000};

private:
    Registry() = default;
    struct Session;
    void remove_if_own(const std::string& id, std::uint64_t generation);

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Session>> sessions_;
    std::uint64_t next_generation_ = 1;
};

}  // namespace quillory_lib::services::agent_process
