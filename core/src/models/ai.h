// The records of the two AI assistants: the chat bridge's request and stream events,
// the agent's spawn request, detection result and stream events, and the session
// and prompt files kept in the project.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "models/wire.h"

namespace quillory_lib::commands::ai_bridge {

// One outbound HTTP request for the chat bridge. headers is a vector of pairs rather than a map,
// so a name may repeat and the order given is kept.
struct AiFetchRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // [name, value], sent in order
    std::string body;
    bool sse = false;
    bool operator==(const AiFetchRequest&) const = default;
};

// One piece of response data: a single SSE event's data, or the whole buffered body when sse is
// false.
struct AiChunk {
    std::string data;
    bool operator==(const AiChunk&) const = default;
};
// Carries no data; it only marks that the stream has ended.
struct AiDone {
    bool operator==(const AiDone&) const = default;
};
// message is always set; status is filled only when an answer arrived with a non-2xx code, so a
// request that got no answer at all has message alone.
struct AiError {
    std::string message;
    std::optional<uint16_t> status;  // the HTTP status of a non-2xx answer, else absent
    bool operator==(const AiError&) const = default;
};
// The payload of "ai-stream://{id}".
struct AiStreamEvent : std::variant<AiChunk, AiDone, AiError> {
    using variant::variant;
};

}  // namespace quillory_lib::commands::ai_bridge

namespace quillory_lib::commands::claude_bridge {

// Absent optionals leave the choice to the bridge. cli_path is absent when the detected CLI should
// be used, and cwd is absent when the working folder is inherited. session_uuid is always
// required, while resume starts false.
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

// The CLI found on this machine; version stays absent when it could not be read.
struct DetectedCli {
    std::string path;
    std::optional<std::string> version;
    bool operator==(const DetectedCli&) const = default;
};

// One line of the spawned process's standard output, sent as its own event.
struct StdoutLine {
    std::string data;
    bool operator==(const StdoutLine&) const = default;
};
// The same for standard error, kept apart so the two streams are never mixed.
struct StderrLine {
    std::string data;
    bool operator==(const StderrLine&) const = default;
};
// Sent once the process has ended.
struct Exit {
    std::optional<int32_t> code;  // absent when the system reports none
    bool operator==(const Exit&) const = default;
};
// Sent instead of Exit when waiting on the process itself failed.
struct WaitError {
    std::string message;  // "wait failed: {}"
    bool operator==(const WaitError&) const = default;
};
// The payload of "claude-stream://{session_uuid}".
struct ClaudeStreamEvent : std::variant<StdoutLine, StderrLine, Exit, WaitError> {
    using variant::variant;
};

}  // namespace quillory_lib::commands::claude_bridge

namespace quillory_lib::commands::ai_files {

// Which assistant a session file belongs to: the chat bridge (Talk) or the agent (Agent).
enum class AiSessionKind { Talk, Agent };

// updated_at is absent when no modification time is known.
struct AiSessionFile {
    std::string id;
    AiSessionKind kind = AiSessionKind::Talk;
    std::string path;
    std::optional<uint64_t> updated_at;  // Unix milliseconds
    bool operator==(const AiSessionFile&) const = default;
};

struct AiPromptAsset {
    std::string id;    // relative to the project's ai folder, "/" between parts
    std::string kind;  // "command", "skill" or "memory"
    std::string path;
    std::string name;
    std::string content;
    bool operator==(const AiPromptAsset&) const = default;
};

// Every command and skill found, in two lists, and at most one memory asset, absent when there is
// none.
struct AiPromptAssets {
    std::vector<AiPromptAsset> commands;
    std::vector<AiPromptAsset> skills;
    std::optional<AiPromptAsset> memory;
    bool operator==(const AiPromptAssets&) const = default;
};

}  // namespace quillory_lib::commands::ai_files

namespace quillory_lib::models::wire {

// No rename_all, so the wire keys equal the member names.
template <>
struct Record<commands::ai_bridge::AiFetchRequest> {
    using T = commands::ai_bridge::AiFetchRequest;
    static constexpr const char* name = "AiFetchRequest";
    static constexpr const char* module = "quillory_lib::commands::ai_bridge";
    static auto fields() {
        return std::tuple{
            required("url", &T::url)
                .with_doc(" Full URL to POST to. Must be https, except plain http to a loopback\n"
                          " address (self-hosted providers during development)."),
            required("headers", &T::headers),
            required("body", &T::body).with_doc(" Raw JSON body. The caller (plugin) owns the shape — we just POST it."),
            required("sse", &T::sse)
                .with_doc(" When true, parse the response as SSE (split on `\\n\\n`, strip `data: `,\n"
                          " skip `[DONE]`). When false, buffer the full body and emit one chunk."),
        };
    }
};

// The payload records carry fields only, with no name or module of their own; they are named
// through the tagged union below.
template <> struct Record<commands::ai_bridge::AiChunk> {
    static auto fields() { return std::tuple{required("data", &commands::ai_bridge::AiChunk::data)}; }
};
// An empty tuple, so only the tag goes on the wire for Done.
template <> struct Record<commands::ai_bridge::AiDone> {
    static auto fields() { return std::tuple{}; }
};
// status is declared nullable to match its optional member.
template <> struct Record<commands::ai_bridge::AiError> {
    static auto fields() {
        return std::tuple{required("message", &commands::ai_bridge::AiError::message),
                          nullable("status", &commands::ai_bridge::AiError::status)};
    }
};
// Each event carries a "kind" field holding the kebab-cased alternative name, so Chunk sends
// "chunk", Done sends "done" and Error sends "error".
template <>
struct Tagged<commands::ai_bridge::AiStreamEvent> {
    static constexpr const char* name = "AiStreamEvent";
    static constexpr const char* module = "quillory_lib::commands::ai_bridge";
    static constexpr const char* tag = "kind";
    static constexpr auto rename_all = RenameRule::KebabCase;
    static auto variants() {
        using namespace commands::ai_bridge;
        // The alternatives are listed in the variant's own order: AiChunk, AiDone, AiError.
        return std::tuple{alternative<AiChunk>("Chunk"), alternative<AiDone>("Done"), alternative<AiError>("Error")};
    }
};

// Each optional member is declared nullable and each vector required. resume alone is defaulted,
// matching its member initialiser false.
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

// version is nullable because the CLI may report none.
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
// code is nullable to match an exit without a status.
template <> struct Record<commands::claude_bridge::Exit> {
    static auto fields() { return std::tuple{nullable("code", &commands::claude_bridge::Exit::code)}; }
};
template <> struct Record<commands::claude_bridge::WaitError> {
    static auto fields() { return std::tuple{required("message", &commands::claude_bridge::WaitError::message)}; }
};
// With KebabCase the kinds become "stdout-line", "stderr-line" and "exit". WaitError is listed
// under the name "Error", so it goes out as "error", not "wait-error".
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

// Under KebabCase the values become "talk" and "agent" on the wire.
template <>
struct Enum<commands::ai_files::AiSessionKind> {
    using E = commands::ai_files::AiSessionKind;
    static constexpr const char* name = "AiSessionKind";
    static constexpr const char* module = "quillory_lib::commands::ai_files";
    static constexpr auto rename_all = RenameRule::KebabCase;
    static auto variants() { return std::array{unit(E::Talk, "Talk"), unit(E::Agent, "Agent")}; }
};

// CamelCase turns updated_at into "updatedAt"; the one-word keys stay as they are.
template <>
struct Record<commands::ai_files::AiSessionFile> {
    using T = commands::ai_files::AiSessionFile;
    static constexpr const char* name = "AiSessionFile";
    static constexpr const char* module = "quillory_lib::commands::ai_files";
    static constexpr auto rename_all = RenameRule::CamelCase;
    static auto fields() {
        return std::tuple{required("id", &T::id), required("kind", &T::kind), required("path", &T::path),
                          nullable("updated_at", &T::updated_at)};
    }
};

// CamelCase changes no key here, since every member name is a single word.
template <>
struct Record<commands::ai_files::AiPromptAsset> {
    using T = commands::ai_files::AiPromptAsset;
    static constexpr const char* name = "AiPromptAsset";
    static constexpr const char* module = "quillory_lib::commands::ai_files";
    static constexpr auto rename_all = RenameRule::CamelCase;
    static auto fields() {
        return std::tuple{required("id", &T::id), required("kind", &T::kind), required("path", &T::path),
                          required("name", &T::name), required("content", &T::content)};
    }
};

// memory is nullable, so a project without one sends it as absent rather than as an empty asset.
template <>
struct Record<commands::ai_files::AiPromptAssets> {
    using T = commands::ai_files::AiPromptAssets;
    static constexpr const char* name = "AiPromptAssets";
    static constexpr const char* module = "quillory_lib::commands::ai_files";
    static constexpr auto rename_all = RenameRule::CamelCase;
    static auto fields() {
        return std::tuple{required("commands", &T::commands), required("skills", &T::skills),
                          nullable("memory", &T::memory)};
    }
};

}  // namespace quillory_lib::models::wire
