/*
 * Runs two loopback HTTP peers for the tests. FakeServer gives cpp-httplib one catch-all handler
 * per method. Each handler turns a request into a RecordedRequest, with the path split from the
 * query and the body or multipart parts collected. serve then appends it to a mutex-guarded log
 * and hands it to the route stored under the exact method and path, or answers 404. Because routes
 * and log share that mutex, a test may add routes while the listener thread serves. RawServer owns
 * a bare listening socket and, given a respond function, a thread that takes one connection at a
 * time, reads head plus Content-Length body, logs the raw bytes and writes back what respond
 * returns.
 */
#include "fake_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace quillory_test {

// When a name occurs more than once, find yields one of its values; header_count tells how many
// there are.
std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    auto it = headers.find(name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

// Counts every entry under the name, so a test can check that a header was sent exactly once
// rather than merely present.
size_t RecordedRequest::header_count(const std::string& name) const { return headers.count(name); }

// Binds first, then starts the listener thread, then spins until it reports running, so the
// constructor returns only once the server is serving on port_.
FakeServer::FakeServer() {
    // Used for GET and OPTIONS, whose body cpp-httplib has already read into req.body.
    auto plain = [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r;
        r.method = req.method;
        r.headers = req.headers;
        r.body = req.body;
        // The target is the raw request target, so percent-encoding stays. For "/a%20b?x=1" path
        // is "/a%20b" and query "x=1". With no '?', substr(0, npos) keeps the whole target and
        // query stays empty.
        const auto q = req.target.find('?');
        r.path = req.target.substr(0, q);
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        serve(std::move(r), res);
    };
    // The content-reader form lets the body arrive in chunks, which is what makes per-part capture
    // of multipart bodies possible.
    auto with_body = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        RecordedRequest r;
        r.method = req.method;
        r.headers = req.headers;
        const auto q = req.target.find('?');
        r.path = req.target.substr(0, q);
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        if (req.is_multipart_form_data()) {
            // The first callback opens a new part from each part header; the second appends
            // content chunks to the last part opened, so it depends on a header callback having
            // run before any content for that part.
            reader(
                [&](const httplib::MultipartFormData& part) {
                    r.parts.push_back(RecordedPart{part.name, part.filename, part.content_type, {}});
                    return true;
                },
                [&](const char* data, size_t n) {
                    r.parts.back().content.append(data, n);
                    return true;
                });
        } else {
            // A plain body is appended chunk by chunk, leaving parts empty.
            reader([&](const char* data, size_t n) {
                r.body.append(data, n);
                return true;
            });
        }
        serve(std::move(r), res);
    };
    // The ".*" pattern takes every path, so the real routing is the exact map lookup in serve, not
    // httplib's regex matching.
    server_.Get(".*", plain);
    server_.Options(".*", plain);
    server_.Post(".*", with_body);
    server_.Put(".*", with_body);
    server_.Patch(".*", with_body);
    server_.Delete(".*", with_body);
    // Picks a free port on the loopback address; a non-positive result means no bind happened.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake server: cannot bind");
    // listen_after_bind blocks this thread until stop() is called.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stop() must come first: it is what makes listen_after_bind return, and joining before it would
// wait for ever.
FakeServer::~FakeServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

// Keyed by the (method, path) pair; assignment replaces any earlier handler for the same pair.
void FakeServer::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[{method, path}] = std::move(handler);
}

void FakeServer::reply(const std::string& method, const std::string& path, int status, std::string body,
                       std::string content_type) {
    // The [=] capture copies status, body and content_type into the handler, so they outlive this
    // call; the c_str() pointer refers to the lambda's own copy.
    on(method, path, [=](const RecordedRequest&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, content_type.c_str());
    });
}

std::string FakeServer::url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

// Hands back a copy taken under the lock, so the caller can inspect it while the listener keeps
// appending.
std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t FakeServer::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

// The request is logged before the lookup, so unrouted requests that get 404 are recorded too. The
// handler is copied out under the lock and called after release, so a handler may call on() or
// requests() without deadlocking on the non-recursive mutex.
void FakeServer::serve(RecordedRequest request, httplib::Response& res) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        auto it = routes_.find({request.method, request.path});
        if (it != routes_.end()) handler = it->second;
    }
    if (handler) handler(request, res);
    else res.status = 404;
}

// The zeroed sin_port asks the kernel for a free port; getsockname then reads back the one it
// chose.
RawServer::RawServer(Respond respond) : respond_(std::move(respond)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Any failure of socket, bind or listen ends construction with an exception.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
        throw std::runtime_error("raw server: cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Without respond no thread runs, so clients complete their connection in the backlog of 16
    // and are never accepted.
    if (respond_) thread_ = std::thread([this] { loop(); });
}

// The loop sees stop_ at its next 50 ms poll timeout, or after the connection it is serving ends,
// which can take up to its 5 s deadline. The listening socket is closed only after the join, so
// the loop never polls a closed descriptor.
RawServer::~RawServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
}

std::string RawServer::url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

std::vector<std::string> RawServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RawServer::loop() {
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 50 ms timeout is what lets the loop notice stop_ while idle.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) continue;
        std::string raw;
        // need stays npos until the head is complete; it then holds the total byte count to wait
        // for. A head ending at index 100 with "content-length: 5" gives 100 + 4 + 5 = 109.
        size_t need = std::string::npos;
        char buf[8192];
        // Bounds how long one client that never finishes its request can hold the loop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (need == std::string::npos) {
                if (const auto end = raw.find("\r\n\r\n"); end != std::string::npos) {
                    size_t length = 0;
                    std::string lower = raw.substr(0, end);
                    // A lowercased copy makes the header match case-insensitive. Searching for the
                    // leading "\r\n" matches only at a line start, never in the request line. 17
                    // is the length of "\r\ncontent-length:", and stoul skips the space after the
                    // colon.
                    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    if (const auto cl = lower.find("\r\ncontent-length:"); cl != std::string::npos)
                        length = std::stoul(lower.substr(cl + 17));
                    need = end + 4 + length;
                }
            }
            // Without a Content-Length header, length stays 0 and reading stops at the end of the
            // head.
            if (need != std::string::npos && raw.size() >= need) break;
            pollfd c{conn, POLLIN, 0};
            if (::poll(&c, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(conn, buf, sizeof buf, 0);
            // recv returns 0 when the peer has closed and a negative value on error; either way
            // reading stops and whatever arrived is logged and answered.
            if (n <= 0) break;
            raw.append(buf, static_cast<size_t>(n));
        }
        {
            // The raw request is logged before respond_ runs, and respond_ is called outside the
            // lock.
            std::lock_guard lock(mutex_);
            requests_.push_back(raw);
        }
        const std::string answer = respond_(raw);
        size_t sent = 0;
        while (sent < answer.size()) {
            // MSG_NOSIGNAL keeps a client that already hung up from raising SIGPIPE in the test
            // process. The loop resends the rest after a partial send and gives up on an error.
            const ssize_t n = ::send(conn, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(conn, SHUT_RDWR);
        ::close(conn);
    }
}

}  // namespace quillory_test
