// The AI chat's HTTP relay: the page may not reach providers itself, so it hands the core
// a URL, headers and a body; the core POSTs them and relays the answer as events on
// "ai-stream://{id}". The body is never looked into; only its size is checked.
#include "commands/ai_bridge.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "framework/app_handle.h"
#include "services/held_events.h"
#include "services/sse_stream.h"
#include "services/text.h"

namespace quillory_lib::commands::ai_bridge {
namespace {

namespace http = services::http_client;
using services::held_events::HeldChannel;

constexpr auto kTotalTimeout = std::chrono::seconds(120);

bool scheme_char(unsigned char c, bool first) {
    if (std::isalpha(c)) return true;
    return !first && (std::isdigit(c) || c == '+' || c == '-' || c == '.');
}

// The host text of a URL that the client's normaliser accepted ("[::1]" with brackets).
std::string host_of(std::string_view normalized) {
    std::string_view rest = normalized.substr(normalized.find("://") + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    if (rest.starts_with('[')) return std::string(rest.substr(0, rest.find(']') + 1));
    return std::string(rest.substr(0, rest.find(':')));
}

bool is_loopback_name(std::string_view host) {
    return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]";
}

// A number per thread, given in the order threads first ask for one.
uint64_t thread_number() {
    static std::atomic<uint64_t> next{1};
    thread_local const uint64_t number = next.fetch_add(1);
    return number;
}

nlohmann::ordered_json event_json(const AiStreamEvent& event) { return models::wire::write(event); }

struct Stream {
    std::string id;
    std::string url;
    http::Headers headers;
    std::string body;
    bool sse = false;
    http::CancelToken cancel;
    std::shared_ptr<HeldChannel> channel;
};

void send(const Stream& s, AiStreamEvent event) {
    if (s.channel) s.channel->send(event_json(event));
}

// The body of a refused answer, as text (invalid bytes replaced).
std::string body_text(std::string_view bytes) { return services::text::lossy_utf8(bytes); }

void run_stream(const Stream& s) {
    const http::Client client(http::ClientOptions{.total_timeout = kTotalTimeout});
    http::Request request{.method = "POST", .url = s.url, .headers = s.headers, .body = s.body};
    request.cancel = s.cancel;

    services::sse_stream::SseReader reader;
    std::string refused_body;  // a non-2xx answer's body, gathered whole
    bool done = false;
    if (s.sse) {
        request.on_body = [&](const http::ResponseHead& head, std::string_view chunk) {
            if (head.status < 200 || head.status > 299) {
                refused_body.append(chunk);
                return true;
            }
            auto fed = reader.feed(chunk);
            for (auto& data : fed.data) send(s, AiChunk{std::move(data)});
            if (fed.done) done = true;
            return !fed.done;  // after "[DONE]" the rest of the body is not read
        };
    }

    auto response = client.send(std::move(request));
    if (done) return send(s, AiDone{});
    if (!response) {
        const http::Error& e = response.error();
        if (e.kind == http::ErrorKind::Cancelled || s.cancel.cancelled()) return send(s, AiError{"cancelled", std::nullopt});
        return send(s, AiError{fmt::format("Request failed: {}", e.describe()), std::nullopt});
    }
    if (response->status < 200 || response->status > 299)
        return send(s, AiError{body_text(s.sse ? refused_body : response->body), response->status});
    if (response->body_error) {
        if (s.cancel.cancelled()) return send(s, AiError{"cancelled", std::nullopt});
        const std::string text = response->body_error->describe();
        return send(s, AiError{s.sse ? fmt::format("Stream error: {}", text) : fmt::format("Failed to read body: {}", text),
                               std::nullopt});
    }
    if (!s.sse) send(s, AiChunk{body_text(response->body)});
    send(s, AiDone{});
}

}  // namespace

AppResult<void> check_request(const AiFetchRequest& req) {
    std::string_view url = req.url;
    while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
    const auto colon = url.find(':');
    bool has_scheme = colon != std::string_view::npos && colon > 0;
    for (size_t i = 0; has_scheme && i < colon; ++i) has_scheme = scheme_char(static_cast<unsigned char>(url[i]), i == 0);
    if (!has_scheme)
        return std::unexpected(AppError::invalid_input(fmt::format("Invalid URL {}: relative URL without a base", req.url)));
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https")
        return std::unexpected(AppError::invalid_input(fmt::format("Unsupported URL scheme: {}", scheme)));
    auto normalized = http::normalize_url(req.url);
    if (!normalized) return std::unexpected(AppError::invalid_input(fmt::format("Invalid URL {}: {}", req.url, normalized.error())));
    if (scheme == "http") {
        const std::string host = host_of(*normalized);
        if (!is_loopback_name(host))
            return std::unexpected(AppError::invalid_input(fmt::format("http:// only allowed for localhost, got host {}", host)));
    }
    if (req.body.size() > kMaxBodyBytes)
        return std::unexpected(AppError::invalid_input(
            fmt::format("Request body too large ({} bytes, max {})", req.body.size(), kMaxBodyBytes)));
    return {};
}

std::string make_stream_id() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return fmt::format("{}-ThreadId{}", ns, thread_number());
}

AppResult<std::string> ai_fetch_stream_start(AiFetchRequest req, AiBridgeState& state) {
    if (auto ok = check_request(req); !ok) return std::unexpected(ok.error());
    auto stream = std::make_shared<Stream>();
    stream->id = make_stream_id();
    stream->url = req.url;
    for (auto& [name, value] : req.headers) stream->headers.push_back({std::move(name), std::move(value)});
    stream->body = std::move(req.body);
    stream->sse = req.sse;
    stream->channel = HeldChannel::open(app_handle(), fmt::format("ai-stream://{}", stream->id));
    {
        std::lock_guard lock(state.mutex);
        state.streams.insert_or_assign(stream->id, stream->cancel);
    }
    // A thread of its own: a stream may last two minutes and must not hold a pool thread.
    std::thread([stream, &state] {
        run_stream(*stream);
        std::lock_guard lock(state.mutex);
        const auto it = state.streams.find(stream->id);
        // Only this stream's own entry: a later stream may have taken the same id.
        if (it != state.streams.end() && it->second.same_as(stream->cancel)) state.streams.erase(it);
    }).detach();
    return stream->id;
}

AppResult<void> ai_fetch_stream_cancel(AiBridgeState& state, const std::string& stream_id) {
    std::lock_guard lock(state.mutex);
    if (const auto it = state.streams.find(stream_id); it != state.streams.end()) {
        it->second.cancel();
        state.streams.erase(it);
    }
    return {};
}

}  // namespace quillory_lib::commands::ai_bridge
