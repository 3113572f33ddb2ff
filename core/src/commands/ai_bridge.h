// The streaming HTTP bridge of the AI chat: its state, its request and the events of a
// stream.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "models/app_error.h"
#include "models/wire/wire.h"
#include "services/http_client/http_client.h"

namespace quillory_lib::commands::ai_bridge {

struct AiFetchRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // [name, value], sent in order
    std::string body;
    bool sse = false;
    bool operator==(const AiFetchRequest&) const = default;
};

struct AiChunk {
    std::string data;
    bool operator==(const AiChunk&) const = default;
};
struct AiDone {
    bool operator==(const AiDone&) const = default;
};
struct AiError {
    std::string message;
    std::optional<uint16_t> status;  // the HTTP status of a non-2xx answer, else absent
    bool operator==(const AiError&) const = default;
};
// The payload of "ai-stream://{id}".
struct AiStreamEvent : std::variant<AiChunk, AiDone, AiError> {
    using variant::variant;
};

// The running streams by id, each with the signal that cancels it. The signal stays set
// once fired, so a cancel that comes while the stream is between two waits still ends
// it at the next one.
struct AiBridgeState {
    std::mutex mutex;
    std::map<std::string, services::http_client::CancelToken> streams;
};

// Checks the request, registers a stream and starts its task; answers the stream id.
// The events go to "ai-stream://{id}", held until a window listens there.
AppResult<std::string> ai_fetch_stream_start(AiFetchRequest req, AiBridgeState& state);
// Stops the stream; an unknown id is no error.
AppResult<void> ai_fetch_stream_cancel(AiBridgeState& state, const std::string& stream_id);

// The checks of the start command alone: InvalidInput when the URL, its scheme and host
// or the body size are refused.
AppResult<void> check_request(const AiFetchRequest& req);
// "{nanoseconds}-ThreadId{n}".
std::string make_stream_id();

inline constexpr size_t kMaxBodyBytes = 2097152;

}  // namespace quillory_lib::commands::ai_bridge

namespace quillory_lib::models::wire {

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

template <> struct Record<commands::ai_bridge::AiChunk> {
    static auto fields() { return std::tuple{required("data", &commands::ai_bridge::AiChunk::data)}; }
};

template <> struct Record<commands::ai_bridge::AiDone> {
    static auto fields() { return std::tuple{}; }
};

template <> struct Record<commands::ai_bridge::AiError> {
    static auto fields() {
        return std::tuple{required("message", &commands::ai_bridge::AiError::message),
                          nullable("status", &commands::ai_bridge::AiError::status)};
    }
};

template <>
struct Tagged<commands::ai_bridge::AiStreamEvent> {
    static constexpr const char* name = "AiStreamEvent";
    static constexpr const char* module = "quillory_lib::commands::ai_bridge";
    static constexpr const char* tag = "kind";
    static constexpr auto rename_all = RenameRule::KebabCase;
    static auto variants() {
        using namespace commands::ai_bridge;
        return std::tuple{alternative<AiChunk>("Chunk"), alternative<AiDone>("Done"), alternative<AiError>("Error")};
    }
};

}  // namespace quillory_lib::models::wire
