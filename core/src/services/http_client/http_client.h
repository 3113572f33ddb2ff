// The program's one HTTP client, over libcurl. Publishing, image hosts, sync, the AI
// bridge and the updater all send their requests through it; each caller sets only the
// options it needs on its own `Client`.
//
// Contract:
// - Nothing is sent unless the whole request is valid. A URL that is not an absolute
//   http or https URL with a host (no scheme is ever guessed: "example.com" is refused),
//   a method that is not an HTTP token, a header name that is not a token, or a header
//   value holding a control character other than TAB, or DEL, ends `send` with a
//   `Builder` error before any connection is made.
// - The URL is sent as given, except that a fragment is dropped, the scheme and ASCII
//   host are lower-cased, an empty path becomes "/", and spaces, double quotes, angle
//   brackets, backquotes, braces and non-ASCII bytes in the path and query are
//   percent-encoded.
// - Redirects are followed (at most `max_redirects`, then a `Redirect` error) only to
//   http or https, and never from https to http (a `Redirect` error). On a redirect to
//   another host or port no Authorization, Cookie or URL credentials are sent on; 301,
//   302 and 303 turn a POST into a GET without a body, 307 and 308 repeat the request.
// - No User-Agent is sent; `Accept: */*` is sent unless the request sets Accept; no
//   `Expect: 100-continue`; a raw body gets no Content-Type unless the request sets
//   one; a multipart body gets "multipart/form-data" with a boundary of libcurl's choice.
// - The total time-out bounds the whole exchange (connecting, redirects, sending and
//   reading the complete body); the connect time-out only the connection; the low-speed
//   limit aborts a transfer slower than the limit for the whole period. An expired
//   time-out is a `Send` error before the final response's head arrived, a body error
//   after; `Error::timed_out` says which were time-outs.
// - `send` blocks the calling thread; run it on a worker or the blocking pool. A Client
//   holds only options, so one may be shared by threads; nothing is reused between
//   requests.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <atomic>
#include <variant>
#include <vector>

namespace quillory_lib::services::http_client {

struct Header {
    std::string name;
    std::string value;
    bool operator==(const Header&) const = default;
};
using Headers = std::vector<Header>;

// One part of a multipart/form-data body: a text field, or a file when `filename` is set.
struct FormPart {
    std::string name;
    std::string data;
    std::optional<std::string> filename;
    std::optional<std::string> content_type;
};
using Multipart = std::vector<FormPart>;

struct NoBody {};
// No body, raw bytes (sent as given, with Content-Length), or a multipart form.
using Body = std::variant<NoBody, std::string, Multipart>;

// Shared between the caller and a running request: cancelling ends the request within
// a fraction of a second, even while it waits for the server.
class CancelToken {
public:
    CancelToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() const { flag_->store(true); }
    bool cancelled() const { return flag_->load(); }
    // Whether both are copies of one token.
    bool same_as(const CancelToken& other) const { return flag_ == other.flag_; }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

// The final response's status line and headers (those of a followed redirect are not kept).
struct ResponseHead {
    uint16_t status = 0;
    Headers headers;  // in arrival order, names as the server wrote them
    std::string url;  // the URL that answered, after redirects
    // The first header of that name, compared without regard to ASCII case.
    std::optional<std::string> header(std::string_view name) const;
};

enum class ErrorKind {
    Builder,    // the request is invalid; nothing was sent
    Send,       // connecting, TLS, sending, or waiting for the response's head failed
    Redirect,   // a redirect could not or must not be followed
    Body,       // the response body could not be read (or written to its file) to its end
    Cancelled,  // the caller cancelled
};

struct Error {
    ErrorKind kind = ErrorKind::Send;
    std::string url;     // the request's URL as sent; empty for a Builder error
    std::string detail;  // what went wrong, for logs; never holds a header value
    bool timed_out = false;

    // The text users see: "builder error", "error sending request for url ({url})",
    // "error following redirect for url ({url})", "request or response body error",
    // "request cancelled".
    std::string describe() const;
};

struct Response : ResponseHead {
    std::string body;  // empty when the body went to `on_body` or to a file
    // Set when the head arrived but the body did not come whole.
    std::optional<Error> body_error;
};

struct Request {
    std::string method = "GET";  // any token: GET, POST, PUT, PROPFIND, MKCOL, ...
    std::string url;
    Headers headers;  // sent in this order
    Body body;

    // Called once, when the final response's head has arrived; false cancels.
    std::function<bool(const ResponseHead&)> on_head;
    // When set, the body arrives here chunk by chunk instead of in Response::body; false
    // cancels. For streamed answers (server-sent events).
    std::function<bool(const ResponseHead&, std::string_view chunk)> on_body;
    // When set (and `on_body` is not), a 2xx body is written to this file, created or
    // truncated; the file is removed when the body does not come whole. Any other
    // status keeps its body in Response::body and leaves the file alone.
    std::optional<std::filesystem::path> download_to;
    // Bytes of the body received so far and the expected total when the server gave
    // one; called at least once a second while the transfer runs; false cancels.
    std::function<bool(uint64_t received, std::optional<uint64_t> total)> on_progress;
    std::optional<CancelToken> cancel;
};

struct LowSpeed {
    long bytes_per_second = 1;
    std::chrono::seconds period{30};
};

struct ClientOptions {
    std::optional<std::chrono::milliseconds> total_timeout;  // none: no limit
    std::optional<std::chrono::milliseconds> connect_timeout;  // none: libcurl's (300 s)
    std::optional<LowSpeed> low_speed;
    long max_redirects = 10;  // 0: redirects are answered, not followed
};

class Client {
public:
    explicit Client(ClientOptions options = {}) : options_(std::move(options)) {}
    const ClientOptions& options() const { return options_; }

    // The response (whatever its status), or the error that prevented one. A cancel
    // always gives a `Cancelled` error.
    std::expected<Response, Error> send(Request request) const;

private:
    ClientOptions options_;
};

// Helpers for callers that build requests.

// Whether the value may be sent as a header value: no control character but TAB, no DEL.
bool is_valid_header_value(std::string_view value);
// Whether a header name or a method is an HTTP token.
bool is_valid_header_name(std::string_view name);
bool is_valid_method(std::string_view method);

// The application/x-www-form-urlencoded form of a text: ASCII letters, digits and
// "*-._" stay, a space becomes "+", every other byte "%XX" (upper-case hex).
std::string form_urlencode(std::string_view text);

// Checks that a text is a media type ("type/subtype" of tokens, with optional
// ";name=value" parameters); the reason when it is not.
std::expected<void, std::string> check_media_type(std::string_view text);

// A response body as text: a byte-order mark first (dropped), else the charset its
// Content-Type names (UTF-8 when it names none or one not known), invalid sequences
// replaced; empty when the body did not come whole.
std::string response_text(const Response& response);

// The URL as `send` would send it, or the reason it is refused.
std::expected<std::string, std::string> normalize_url(std::string_view url);

}  // namespace quillory_lib::services::http_client
