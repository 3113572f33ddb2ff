// One request over a libcurl easy handle: the checks of url.cpp first, then the
// transfer, with the final response's head told apart from followed redirects so that
// a failure can be placed before or after the head arrived.
#include "services/http_client/http_client.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

namespace quillory_lib::services::http_client {

namespace {

// ASCII case-insensitive comparison, used because header names match regardless of case.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// call_once runs curl_global_init once per process, even when sends start on several threads.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Error builder_error(std::string detail) { return Error{ErrorKind::Builder, {}, std::move(detail)}; }

// A single deleter overloaded for three libcurl types, so CurlPtr<T> frees each one with its
// matching call.
struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
template <class T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

// State shared by the three callbacks through their user pointer. It lives on send's stack for the
// whole of curl_easy_perform.
struct Transfer {
    const Request* request = nullptr;
    CURL* handle = nullptr;
    bool follow = false;
    // The header block being read; it becomes the head when it is not an interim
    // (1xx) answer or a redirect that will be followed.
    ResponseHead block;
    bool block_has_location = false;
    // head_done flips when the final head ends. After that, header lines are trailers, and body
    // chunks count as the response body.
    bool head_done = false;
    ResponseHead head;
    std::string body;
    bool cancelled = false;
    bool to_file = false;
    FILE* file = nullptr;
    std::optional<std::string> file_error;

    // Only a 2xx body goes to the file, so the body of a 404, for example, stays in memory.
    bool body_to_file() const { return to_file && head.status >= 200 && head.status <= 299; }
};

void trim(std::string_view& s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
}

// libcurl calls this once per header line, status lines and blank lines included, for every
// response in a redirect chain. Returning less than total aborts the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t total = size * count;
    if (t.head_done) return total;  // trailers
    std::string_view line(data, total);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        t.block = {};
        t.block_has_location = false;
        const auto sp = line.find(' ');
        // The status is read from the three characters after the first space, so "HTTP/2 200"
        // gives 200.
        if (sp != std::string_view::npos && line.size() >= sp + 4) {
            unsigned status = 0;
            for (char c : line.substr(sp + 1, 3)) status = status * 10 + static_cast<unsigned>(c - '0');
            t.block.status = static_cast<uint16_t>(status);
        }
        return total;
    }
    if (line.empty()) {
        const uint16_t s = t.block.status;
        // A 100 Continue is always skipped. A 302 with Location is skipped while redirects are
        // followed. A 302 without Location, or any 302 when not following, becomes the head.
        const bool interim = (s >= 100 && s < 200) || (t.follow && s >= 300 && s < 400 && t.block_has_location);
        if (interim) return total;
        t.head_done = true;
        t.head = std::move(t.block);
        // The effective URL is the one reached after any redirects.
        if (char* url = nullptr; curl_easy_getinfo(t.handle, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) t.head.url = url;
        if (t.request->on_head && !t.request->on_head(t.head)) {
            t.cancelled = true;
            // Returning 0 makes libcurl fail the transfer, and cancelled makes send report
            // Cancelled.
            return 0;
        }
        return total;
    }
    // A folded line, one starting with a space or tab, is joined to the previous header's value
    // with a single space.
    if ((line.front() == ' ' || line.front() == '\t') && !t.block.headers.empty()) {
        std::string_view more = line;
        trim(more);
        t.block.headers.back().value += ' ';
        t.block.headers.back().value += more;
        return total;
    }
    const auto colon = line.find(':');
    // Lines without a colon are ignored.
    if (colon == std::string_view::npos) return total;
    std::string_view name = line.substr(0, colon), value = line.substr(colon + 1);
    trim(value);
    if (iequals(name, "location")) t.block_has_location = true;
    t.block.headers.push_back(Header{std::string(name), std::string(value)});
    return total;
}

// Chunks go to on_body when the caller supplied it, otherwise to the download file for a 2xx,
// otherwise to memory.
size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t total = size * count;
    if (!t.head_done) return total;  // the body of a redirect being followed
    const std::string_view chunk(data, total);
    if (t.request->on_body) {
        if (!t.request->on_body(t.head, chunk)) {
            t.cancelled = true;
            return 0;
        }
        return total;
    }
    if (t.body_to_file()) {
        if (!t.file) {
            // The file is created at the first body chunk, so a transfer that fails before any
            // body leaves no file behind.
            t.file = std::fopen(t.request->download_to->c_str(), "wb");
            if (!t.file) {
                t.file_error = fmt::format("cannot create {}: {}", t.request->download_to->string(), std::strerror(errno));
                // Returning 0 aborts the transfer, and send reports file_error as a body error.
                return 0;
            }
        }
        if (std::fwrite(data, 1, total, t.file) != total) {
            t.file_error = fmt::format("cannot write {}: {}", t.request->download_to->string(), std::strerror(errno));
            return 0;
        }
        return total;
    }
    t.body.append(chunk);
    return total;
}

// Returning nonzero aborts the transfer. The cancel token is checked even before the head arrives.
// A dltotal of 0 means the size is unknown and is passed on as nullopt.
int on_progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.request->cancel && t.request->cancel->cancelled()) {
        t.cancelled = true;
        return 1;
    }
    if (t.head_done && t.request->on_progress) {
        std::optional<uint64_t> expected;
        if (dltotal > 0) expected = static_cast<uint64_t>(dltotal);
        if (!t.request->on_progress(static_cast<uint64_t>(dlnow), expected)) {
            t.cancelled = true;
            return 1;
        }
    }
    return 0;
}

bool has_header(const Headers& headers, std::string_view name) {
    for (const auto& h : headers)
        if (iequals(h.name, name)) return true;
    return false;
}

// The checks that must pass before anything is sent.
std::expected<void, Error> validate(const Request& r) {
    // Checked before any libcurl work, so a malformed request never reaches the network.
    if (!is_valid_method(r.method)) return std::unexpected(builder_error("invalid HTTP method"));
    for (const auto& h : r.headers) {
        if (!is_valid_header_name(h.name)) return std::unexpected(builder_error("invalid header name"));
        if (!is_valid_header_value(h.value))
            return std::unexpected(builder_error(fmt::format("invalid value for header {}", h.name)));
    }
    if (const auto* form = std::get_if<Multipart>(&r.body)) {
        for (const auto& part : *form) {
            // Part names, file names and types end up in part headers, so they are held to the
            // header-value rules.
            bool ok = is_valid_header_value(part.name);
            if (part.filename) ok = ok && is_valid_header_value(*part.filename);
            if (part.content_type) ok = ok && is_valid_header_value(*part.content_type);
            if (!ok) return std::unexpected(builder_error("invalid multipart part header"));
        }
    }
    return {};
}

}  // namespace

// Returns the value of the first header whose name matches.
std::optional<std::string> ResponseHead::header(std::string_view name) const {
    for (const auto& h : headers)
        if (iequals(h.name, name)) return h.value;
    return std::nullopt;
}

std::string Error::describe() const {
    switch (kind) {
        case ErrorKind::Builder: return "builder error";
        // Only Send and Redirect errors include the URL.
        case ErrorKind::Send: return fmt::format("error sending request for url ({})", url);
        case ErrorKind::Redirect: return fmt::format("error following redirect for url ({})", url);
        case ErrorKind::Body: return "request or response body error";
        case ErrorKind::Cancelled: return "request cancelled";
    }
    return "request error";
}

std::expected<Response, Error> Client::send(Request request) const {
    auto url = normalize_url(request.url);
    if (!url) return std::unexpected(builder_error(url.error()));
    if (auto ok = validate(request); !ok) return std::unexpected(ok.error());

    global_init();
    CurlPtr<CURL> handle(curl_easy_init());
    if (!handle) return std::unexpected(builder_error("cannot create a transfer handle"));
    CURL* h = handle.get();

    Transfer t;
    t.request = &request;
    t.handle = h;
    // max_redirects of 0 turns following off, so a 3xx becomes the final head.
    t.follow = options_.max_redirects > 0;
    t.to_file = request.download_to.has_value() && !request.on_body;

    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_URL, url->c_str());
    // Keeps libcurl from using signals for its timeouts, which matters when transfers run on
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    if (t.follow) {
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, options_.max_redirects);
        // A request that started over TLS never continues in clear.
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, url->starts_with("https:") ? "https" : "http,https");
        // Credentials are not sent on to another host after a redirect.
        curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    // Proxy CONNECT responses are kept out of the header callback so they are not mistaken for a
    // response head.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    // Progress must be switched on, or the xferinfo callback and the cancel checks never run.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    if (options_.total_timeout) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout->count()));
    if (options_.connect_timeout)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout->count()));
    if (options_.low_speed) {
        // The transfer aborts when it stays below bytes_per_second for `period` seconds.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options_.low_speed->bytes_per_second);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.low_speed->period.count()));
    }

    // Headers, with libcurl's own additions switched off where they would change the request.
    curl_slist* raw_list = nullptr;
    for (const auto& hd : request.headers) {
        // libcurl drops "Name:" with an empty value; "Name;" sends it empty.
        const std::string line = hd.value.empty() ? hd.name + ";" : hd.name + ": " + hd.value;
        raw_list = curl_slist_append(raw_list, line.c_str());
    }
    // An empty "Expect:" removes libcurl's Expect: 100-continue.
    if (!has_header(request.headers, "Expect")) raw_list = curl_slist_append(raw_list, "Expect:");
    const bool raw_body = std::holds_alternative<std::string>(request.body);
    const bool needs_length = request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
    // An empty "Content-Type:" removes the form type libcurl adds for POSTFIELDS. Multipart keeps
    // its own boundary type.
    if ((raw_body || needs_length) && !std::holds_alternative<Multipart>(request.body) &&
        !has_header(request.headers, "Content-Type"))
        raw_list = curl_slist_append(raw_list, "Content-Type:");
    // The list must outlive curl_easy_perform, so it is owned until send returns.
    CurlPtr<curl_slist> header_list(raw_list);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());

    // Method and body.
    CurlPtr<curl_mime> mime;
    // A POST, PUT or PATCH with no body sends a zero-length body through the static empty string,
    // whose storage outlives every transfer.
    static const std::string kEmpty;
    const std::string* raw = std::get_if<std::string>(&request.body);
    if (!raw && needs_length && std::holds_alternative<NoBody>(request.body)) raw = &kEmpty;
    if (raw) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, raw->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(raw->size()));
    } else if (const auto* form = std::get_if<Multipart>(&request.body)) {
        mime.reset(curl_mime_init(h));
        for (const auto& p : *form) {
            curl_mimepart* part = curl_mime_addpart(mime.get());
            curl_mime_name(part, p.name.c_str());
            curl_mime_data(part, p.data.data(), p.data.size());
            if (p.filename) curl_mime_filename(part, p.filename->c_str());
            if (p.content_type) curl_mime_type(part, p.content_type->c_str());
        }
        curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
    }
    // HEAD uses NOBODY, and a GET without a body uses HTTPGET. Any method other than POST is sent
    // as a custom method on top of the body settings above.
    if (request.method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    else if (request.method == "GET" && std::holds_alternative<NoBody>(request.body)) curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    else if (request.method != "POST")
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());

    const CURLcode rc = curl_easy_perform(h);

    // With keep false, a download that was being written to the file is removed, so no partial
    // file remains.
    auto close_file = [&](bool keep) {
        if (t.file) std::fclose(t.file);
        t.file = nullptr;
        if (!keep && t.to_file && t.head_done && t.body_to_file()) {
            std::error_code ec;
            std::filesystem::remove(*request.download_to, ec);
        }
    };

    // Cancellation comes first, whether it came from a callback or the token, whatever rc says.
    if (t.cancelled || (request.cancel && request.cancel->cancelled())) {
        close_file(false);
        return std::unexpected(Error{ErrorKind::Cancelled, *url, "cancelled by the caller"});
    }
    // libcurl's error buffer is preferred over the generic text for rc.
    const std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    if (rc == CURLE_OK && t.head_done) {
        Response response;
        static_cast<ResponseHead&>(response) = std::move(t.head);
        response.body = std::move(t.body);
        // A 2xx with an empty body never reached on_write, so the file is created here and the
        // download yields an empty file.
        if (t.body_to_file() && !t.file) {
            t.file = std::fopen(request.download_to->c_str(), "wb");
            if (!t.file) t.file_error = fmt::format("cannot create {}: {}", request.download_to->string(), std::strerror(errno));
        }
        if (t.file && std::fclose(t.file) != 0 && !t.file_error)
            t.file_error = fmt::format("cannot write {}: {}", request.download_to->string(), std::strerror(errno));
        t.file = nullptr;
        // head was moved out above, and close_file reads its status through body_to_file.
        t.head = response;  // for close_file's status test
        if (t.file_error) {
            close_file(false);
            response.body_error = Error{ErrorKind::Body, *url, *t.file_error};
        }
        return response;
    }

    // The flag marks timeouts so callers can tell them apart.
    Error error{ErrorKind::Send, *url, detail, rc == CURLE_OPERATION_TIMEDOUT};
    long redirects = 0;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
    // A failure while following redirects, such as a bad Location after at least one hop, is
    // classed as Redirect.
    if (rc == CURLE_TOO_MANY_REDIRECTS || rc == CURLE_UNSUPPORTED_PROTOCOL ||
        (redirects > 0 && rc == CURLE_URL_MALFORMAT && !t.head_done)) {
        error.kind = ErrorKind::Redirect;
        return std::unexpected(error);
    }
    // A failure before any head gives an error and no response.
    if (!t.head_done) return std::unexpected(error);

    // A failure after the head returns the response with body_error set, and any partial download
    // is removed.
    close_file(false);
    Response response;
    static_cast<ResponseHead&>(response) = std::move(t.head);
    response.body = std::move(t.body);
    error.kind = ErrorKind::Body;
    if (t.file_error) error.detail = *t.file_error;
    response.body_error = std::move(error);
    return response;
}

}  // namespace quillory_lib::services::http_client
