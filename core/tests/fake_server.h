// Loopback stand-ins for the network peers of the core's tests: an HTTP server on
// 127.0.0.1 (cpp-httplib) that records every request and answers from routes the test
// sets, and a raw socket server for what cpp-httplib cannot play (custom methods, exact
// bytes, a peer that accepts and never answers).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace quillory_test {

struct RecordedPart {
    std::string name;
    std::string filename;
    std::string content_type;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string path;   // as sent, still percent-encoded, without the query
    std::string query;  // as sent, after "?"; empty when there is none
    httplib::Headers headers;
    std::string body;                 // empty for a multipart body
    std::vector<RecordedPart> parts;  // a multipart body's parts, in order

    std::optional<std::string> header(const std::string& name) const;
    size_t header_count(const std::string& name) const;
};

class FakeServer {
public:
    using Handler = std::function<void(const RecordedRequest&, httplib::Response&)>;

    FakeServer();  // listening on 127.0.0.1 at a free port
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Answers `method` requests for exactly `path` (without the query); a request no
    // route takes gets 404. A later route for the same method and path replaces it.
    void on(const std::string& method, const std::string& path, Handler handler);
    // A route answering with a fixed status, body and content type.
    void reply(const std::string& method, const std::string& path, int status, std::string body,
               std::string content_type = "application/json");

    int port() const { return port_; }
    std::string url(const std::string& path = "") const;  // "http://127.0.0.1:{port}{path}"
    std::vector<RecordedRequest> requests() const;
    size_t request_count() const;
    httplib::Server& server() { return server_; }

private:
    void serve(RecordedRequest request, httplib::Response& res);

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Handler> routes_;
    std::vector<RecordedRequest> requests_;
};

// One connection at a time: reads a request's head and its Content-Length body, keeps
// the raw bytes, writes what `respond` gives and closes. Without `respond` it listens
// but never accepts, so a client connects and then waits for ever.
class RawServer {
public:
    using Respond = std::function<std::string(const std::string& raw_request)>;
    explicit RawServer(Respond respond = nullptr);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path = "") const;
    std::vector<std::string> requests() const;

private:
    void loop();

    int fd_ = -1;
    int port_ = 0;
    Respond respond_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

}  // namespace quillory_test
