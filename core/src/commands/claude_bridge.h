// The bridge to the agent command-line program: its state, the spawn request, the
// detection result and the events of a session.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/app_handle.h"
#include "models/app_error.h"
#include "models/wire/wire.h"
#include "services/agent_process/agent_process.h"

namespace quillory_lib::commands::claude_bridge {

struct ClaudeSpawnRequest {
    std::optional<std::string> cli_path;
    std::optional<std::string> cwd;
    std::optional<std::string> system_prompt;
    std::vector<std::string> add_dirs;
    std::optional<std::string> permission_mode;
    std::optional<std::string> model;
    std::string session_uuid;
    bool resume = false;
    std::vector<std::string> extra_args;
    bool operator==(const ClaudeSpawnRequest&) const = default;
};

struct DetectedCli {
    std::string path;
    std::optional<std::string> version;
    bool operator==(const DetectedCli&) const = default;
};

struct StdoutLine {
    std::string data;
    bool operator==(const StdoutLine&) const = default;
};
struct StderrLine {
    std::string data;
    bool operator==(const StderrLine&) const = default;
};
struct Exit {
    std::optional<int32_t> code;  // absent when the system reports none
    bool operator==(const Exit&) const = default;
};
struct WaitError {
    std::string message;  // "wait failed: {}"
    bool operator==(const WaitError&) const = default;
};
// The payload of "claude-stream://{session_uuid}".
struct ClaudeStreamEvent : std::variant<StdoutLine, StderrLine, Exit, WaitError> {
    using variant::variant;
};

struct ClaudeBridgeState {
    std::shared_ptr<services::agent_process::Registry> sessions = services::agent_process::Registry::create();
    std::mutex detection_mutex;
    // Filled by the first detection and kept for the process: outer empty = not yet
    // detected, inner empty = nothing found. A spawn without `cli_path` runs the program
    // found here, detecting first when nothing asked yet.
    std::optional<std::optional<DetectedCli>> detected;
};

// Where detection looks, so tests can point it at their own folders.
struct DetectionPlaces {
    std::string path_var;             // the PATH text, split at ":"
    std::optional<std::string> home;  // the user's home folder
    std::vector<std::string> system_paths = {"/opt/homebrew/bin/claude", "/usr/local/bin/claude",
                                             "/home/linuxbrew/.linuxbrew/bin/claude"};
};

// PATH from the environment, the home folder from HOME or else the user database.
DetectionPlaces detection_places();
// The first candidate that is an executable file, with the version it prints for
// "--version" (none when it fails, prints nothing or outlasts `time_limit`).
std::optional<DetectedCli> detect_claude_cli(const DetectionPlaces& places,
                                             std::chrono::milliseconds time_limit = std::chrono::seconds(5));
// Detects once per state; later calls answer the first result.
std::optional<DetectedCli> claude_cli_detect(ClaudeBridgeState& state);


// The agent's command line after the program name.
std::vector<std::string> agent_arguments(const ClaudeSpawnRequest& req);
// The refusals of a request that come before anything is started (after the program).
AppResult<void> check_spawn_request(const ClaudeSpawnRequest& req);

// Starts the agent for `req.session_uuid`, relaying its output on
// "claude-stream://{session_uuid}"; answers the session id.
AppResult<std::string> claude_cli_spawn(AppHandle& app, ClaudeBridgeState& state, const ClaudeSpawnRequest& req);
AppResult<void> claude_cli_send(ClaudeBridgeState& state, const std::string& session_id, const std::string& line);
AppResult<void> claude_cli_kill(ClaudeBridgeState& state, const std::string& session_id);

}  // namespace quillory_lib::commands::claude_bridge

namespace quillory_lib::models::wire {

template <>
struct Record<commands::claude_bridge::ClaudeSpawnRequest> {
    using T = commands::claude_bridge::ClaudeSpawnRequest;
    static constexpr const char* name = "ClaudeSpawnRequest";
    static constexpr const char* module = "quillory_lib::commands::claude_bridge";
    static auto fields() {
        return std::tuple{
            nullable("cli_path", &T::cli_path).with_doc(" Override the auto-detected CLI path."),
            nullable("cwd", &T::cwd).with_doc(" Working directory for the spawned process. Default: inherit."),
            nullable("system_prompt", &T::system_prompt),
            required("add_dirs", &T::add_dirs).with_doc(" Extra `--add-dir` values (plugin usually includes the project root)."),
            nullable("permission_mode", &T::permission_mode)
                .with_doc(" One of \"acceptEdits\", \"auto\", \"bypassPermissions\", \"default\", \"dontAsk\", \"plan\".\n"
                          " Passed through as-is."),
            nullable("model", &T::model),
            required("session_uuid", &T::session_uuid)
                .with_doc(" Plugin-owned UUID; must be a valid UUID string on the CLI side."),
            defaulted("resume", &T::resume)
                .with_doc(" Resume an existing conversation instead of starting a new one.\n"
                          " The CLI rejects a `--session-id` it has already seen: the process\n"
                          " exits at once, which surfaced as \"Unknown claude session\" on the\n"
                          " next send. Re-spawns of a session that already produced output\n"
                          " must pass `--resume` instead."),
            required("extra_args", &T::extra_args)
                .with_doc(" Extra CLI args (escape hatch). Validated against a blocklist of\n"
                          " flags we manage ourselves."),
        };
    }
};

template <>
struct Record<commands::claude_bridge::DetectedCli> {
    using T = commands::claude_bridge::DetectedCli;
    static constexpr const char* name = "DetectedCli";
    static constexpr const char* module = "quillory_lib::commands::claude_bridge";
    static auto fields() { return std::tuple{required("path", &T::path), nullable("version", &T::version)}; }
};

template <> struct Record<commands::claude_bridge::StdoutLine> {
    static auto fields() { return std::tuple{required("data", &commands::claude_bridge::StdoutLine::data)}; }
};

template <> struct Record<commands::claude_bridge::StderrLine> {
    static auto fields() { return std::tuple{required("data", &commands::claude_bridge::StderrLine::data)}; }
};

template <> struct Record<commands::claude_bridge::Exit> {
    static auto fields() { return std::tuple{nullable("code", &commands::claude_bridge::Exit::code)}; }
};

template <> struct Record<commands::claude_bridge::WaitError> {
    static auto fields() { return std::tuple{required("message", &commands::claude_bridge::WaitError::message)}; }
};

template <>
struct Tagged<commands::claude_bridge::ClaudeStreamEvent> {
    static constexpr const char* name = "ClaudeStreamEvent";
    static constexpr const char* module = "quillory_lib::commands::claude_bridge";
    static constexpr const char* tag = "kind";
    static constexpr auto rename_all = RenameRule::KebabCase;
    static auto variants() {
        using namespace commands::claude_bridge;
        return std::tuple{alternative<StdoutLine>("StdoutLine"), alternative<StderrLine>("StderrLine"),
                          alternative<Exit>("Exit"), alternative<WaitError>("Error")};
    }
};

}  // namespace quillory_lib::models::wire
