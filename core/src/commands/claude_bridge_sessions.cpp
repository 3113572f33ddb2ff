// Starting, feeding and stopping agent processes for the agent panel. The processes
// themselves are followed by services/agent_process; this file turns a spawn request
// into a command line and the outcomes into the texts the front end shows.
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "commands/claude_bridge.h"
#include "services/child_process/child_process.h"

namespace quillory_lib::commands::claude_bridge {

namespace {

namespace ap = services::agent_process;

// The flags the bridge manages itself; an extra argument may not repeat them.
constexpr std::array<std::string_view, 8> kBarredArgs = {
    "--input-format", "--output-format", "--include-partial-messages", "--session-id",
    "--print",        "-p",              "--resume",                   "--continue",
};

// Absent and empty are treated alike, so an empty optional string adds no flag.
bool present(const std::optional<std::string>& v) { return v && !v->empty(); }

bool id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Error maps to WaitError, carrying the event's data as its message; any value outside the listed
// kinds ends up there too.
ClaudeStreamEvent to_stream_event(const ap::Event& e) {
    switch (e.kind) {
        case ap::Event::Kind::StdoutLine: return StdoutLine{e.data};
        case ap::Event::Kind::StderrLine: return StderrLine{e.data};
        case ap::Event::Kind::Exit: return Exit{e.code};
        case ap::Event::Kind::Error: break;
    }
    return WaitError{e.data};
}

}  // namespace

// Example: resume=false, model "m" and no other options give "-p --input-format stream-json
// --output-format stream-json --include-partial-messages --verbose --session-id ID --model m".
// Extra arguments always come last.
std::vector<std::string> agent_arguments(const ClaudeSpawnRequest& req) {
    std::vector<std::string> args = {"-p",          "--input-format", "stream-json", "--output-format",
                                     "stream-json", "--include-partial-messages",  "--verbose"};
    args.push_back(req.resume ? "--resume" : "--session-id");
    args.push_back(req.session_uuid);
    if (present(req.system_prompt)) args.insert(args.end(), {"--append-system-prompt", *req.system_prompt});
    if (present(req.permission_mode)) args.insert(args.end(), {"--permission-mode", *req.permission_mode});
    if (present(req.model)) args.insert(args.end(), {"--model", *req.model});
    for (const auto& dir : req.add_dirs)
        if (!dir.empty()) args.insert(args.end(), {"--add-dir", dir});
    args.insert(args.end(), req.extra_args.begin(), req.extra_args.end());
    return args;
}

AppResult<void> check_spawn_request(const ClaudeSpawnRequest& req) {
    // Each extra argument is compared whole against the barred flags, and the first match is
    // reported.
    for (const auto& arg : req.extra_args)
        for (const auto barred : kBarredArgs)
            if (arg == barred) return std::unexpected(AppError::invalid_input(fmt::format("extra_args may not include {}", barred)));
    const auto& id = req.session_uuid;
    // The accepted length is 8 to 64 inclusive, using only letters, digits, "-" and "_"; a
    // 36-character UUID passes. The id is later used in the event channel name and on the command
    // line.
    if (id.size() < 8 || id.size() > 64)
        return std::unexpected(AppError::invalid_input(fmt::format("session_uuid length out of range: {}", id)));
    for (const char c : id)
        if (!id_char(c))
            return std::unexpected(
                AppError::invalid_input(fmt::format("session_uuid must be alphanumeric with dashes/underscores: {}", id)));
    return {};
}

AppResult<std::string> claude_cli_spawn(AppHandle& app, ClaudeBridgeState& state, const ClaudeSpawnRequest& req) {
    std::string program;
    // An explicit cli_path is used as given, with no executable check. Detection runs before the
    // request is checked, so even a refused request can trigger the first detection.
    if (present(req.cli_path)) {
        program = *req.cli_path;
    } else {
        const auto detected = claude_cli_detect(state);
        if (!detected) return std::unexpected(AppError::other("claude CLI not found on PATH"));
        program = detected->path;
    }
    if (auto checked = check_spawn_request(req); !checked) return std::unexpected(checked.error());

    services::child_process::Command command;
    command.program = program;
    command.args = agent_arguments(req);
    if (present(req.cwd)) command.working_dir = *req.cwd;

    const std::string channel = "claude-stream://" + req.session_uuid;
    // The handle is captured by pointer, so the AppHandle must outlive every relay that calls this
    // callback.
    auto emit = [app = &app, channel](const ap::Event& e) {
        try {
            app->emit(channel, models::wire::write(to_stream_event(e)));
        } catch (...) {
            // A lost event must not end the relay.
        }
    };
    // The registry keys the process by session_uuid, and a start failure's text is wrapped into an
    // Other error.
    if (auto started = state.sessions->spawn(req.session_uuid, command, std::move(emit)); !started)
        return std::unexpected(AppError::other(fmt::format("Failed to spawn claude CLI: {}", started.error().text())));
    // The session id the front end uses afterwards is just the request's uuid.
    return req.session_uuid;
}

AppResult<void> claude_cli_send(ClaudeBridgeState& state, const std::string& session_id, const std::string& line) {
    auto sent = state.sessions->send(session_id, line);
    if (sent) return {};
    // Each send stage gets its own message: Unknown for no such session, Line for writing the
    // text, Newline for writing the terminating newline. The last two include the OS error text.
    const auto os_text = os_error_text(sent.error().code);
    switch (sent.error().stage) {
        case ap::SendStage::Unknown: return std::unexpected(AppError::other(fmt::format("Unknown claude session: {}", session_id)));
        case ap::SendStage::Line: return std::unexpected(AppError::other(fmt::format("write to claude stdin failed: {}", os_text)));
        case ap::SendStage::Newline: break;
    }
    return std::unexpected(AppError::other(fmt::format("write newline failed: {}", os_text)));
}

AppResult<void> claude_cli_kill(ClaudeBridgeState& state, const std::string& session_id) {
    // The registry's result is not looked at, so killing an unknown or finished session also
    // succeeds.
    state.sessions->kill(session_id);
    return {};
}

}  // namespace quillory_lib::commands::claude_bridge
