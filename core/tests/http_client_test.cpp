// The HTTP client against loopback servers: what reaches the peer, what is refused
// before anything is sent, redirects, time-outs, streaming, cancelling and downloads.
#include "services/http_client/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake_server.h"
#include "test_support.h"

namespace {

using namespace quillory_lib::services::http_client;
using namespace std::chrono_literals;
using quillory_test::FakeServer;
using quillory_test::RawServer;

// Each call builds a new Client whose whole request is capped at 5 s, so a server that never
// answers fails the test instead of hanging it.
Client quick_client() { return Client(ClientOptions{.total_timeout = 5s}); }

TEST(HttpClient, GetSendsNoUserAgentAndAcceptsAnything) {
    FakeServer server;
    server.on("GET", "/hello", [](const auto&, httplib::Response& res) {
        res.set_header("X-Answer", "42");
        res.set_content("hi there", "text/plain");
    });
    // The query is part of the URL string; the server then sees it split off as "a=1".
    auto response = quick_client().send({.url = server.url("/hello?a=1")});
    ASSERT_TRUE(response) << response.error().describe();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "hi there");
    // The lookup uses lowercase "x-answer" for a header set as "X-Answer", so header() matches
    // names without regard to case.
    EXPECT_EQ(response->header("x-answer"), "42");
    EXPECT_EQ(response->header("Content-Type"), "text/plain");
    // A body that arrived whole leaves body_error empty.
    EXPECT_FALSE(response->body_error);
    const auto seen = server.requests().at(0);
    EXPECT_EQ(seen.query, "a=1");
    // header() yields something that tests false when the request carried no such header.
    EXPECT_FALSE(seen.header("User-Agent"));
    EXPECT_EQ(seen.header("Accept"), "*/*");
    EXPECT_FALSE(seen.header("Expect"));
}

// Redirection and error statuses are still returned as a Response with their status, not as a
// failed send.
TEST(HttpClient, AnyStatusIsAResponse) {
    FakeServer server;
    for (int status : {201, 299, 300, 304, 401, 404, 500}) {
        // The 304 reply is given an empty body, since HTTP gives that status no body.
        server.reply("GET", "/s", status, status == 304 ? "" : "body");
        auto response = quick_client().send({.url = server.url("/s")});
        ASSERT_TRUE(response) << status;
        EXPECT_EQ(response->status, status);
    }
}

// Each malformed request must fail as a Builder error before any connection is made; the server's
// request count stays at zero to prove it.
TEST(HttpClient, RequestsThatMustNotBeSentNeverReachThePeer) {
    FakeServer server;
    server.reply("GET", "/x", 200, "{}");
    struct Case {
        const char* what;
        Request request;
    };
    // The cases are control bytes in header values, spaces in a header name or method, CR LF in a
    // multipart file name, and URLs that are not absolute http or https with a host and a valid
    // port. 99999 is above the 65535 limit.
    const std::vector<Case> cases = {
        {"CR LF in a value", {.url = server.url("/x"), .headers = {{"Authorization", "Bearer a\r\nX-Evil: 1"}}}},
        {"LF alone", {.url = server.url("/x"), .headers = {{"Authorization", "Basic a\nb"}}}},
        {"NUL", {.url = server.url("/x"), .headers = {{"X-Token", std::string("a\0b", 3)}}}},
        {"DEL", {.url = server.url("/x"), .headers = {{"X-Token", "a\x7f"}}}},
        {"unit separator", {.url = server.url("/x"), .headers = {{"X-Token", "a\x1f"}}}},
        {"header name with a space", {.url = server.url("/x"), .headers = {{"X Token", "a"}}}},
        {"method with a space", {.method = "GE T", .url = server.url("/x")}},
        {"multipart file name with CR LF",
         {.method = "POST", .url = server.url("/x"), .body = Multipart{{.name = "f", .data = "1", .filename = "a\r\nb"}}}},
        {"no scheme", {.url = "127.0.0.1:" + std::to_string(server.port()) + "/x"}},
        {"bare domain", {.url = "localhost"}},
        {"other scheme", {.url = "ftp://127.0.0.1/x"}},
        {"file scheme", {.url = "file:///etc/passwd"}},
        {"no host", {.url = "http:///x"}},
        {"no slashes", {.url = "http:127.0.0.1/x"}},
        {"space in the host", {.url = "http://127.0.0.1 /x"}},
        {"bad port", {.url = "http://127.0.0.1:99999/x"}},
    };
    // A fresh client per case, so one refused request cannot influence the next.
    for (const auto& c : cases) {
        auto response = quick_client().send(c.request);
        ASSERT_FALSE(response) << c.what;
        EXPECT_EQ(response.error().kind, ErrorKind::Builder) << c.what;
        EXPECT_EQ(response.error().describe(), "builder error") << c.what;
    }
    // Zero here means no case reached the wire, not only that each one failed.
    EXPECT_EQ(server.request_count(), 0u);

    // A tab is a legal part of a value.
    auto ok = quick_client().send({.url = server.url("/x"), .headers = {{"X-Token", "a\tb"}}});
    // A tab inside a value is accepted and arrives unchanged, which separates it from the refused
    // control bytes above.
    ASSERT_TRUE(ok);
    EXPECT_EQ(server.requests().at(0).header("X-Token"), "a\tb");
}

// normalize_url trims outer spaces and lowercases scheme and host. It adds "/" when the path is
// empty and percent-encodes spaces and non-ASCII bytes in path and query. It drops the fragment,
// but keeps existing escapes, user info and bracketed IPv6 hosts as given.
TEST(HttpClient, UrlsAreSentAsGivenWithUnsafeBytesEncoded) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://example.com", "http://example.com/"},
        {"HTTPS://Example.COM:8443?q=1", "https://example.com:8443/?q=1"},
        {"  https://example.com/a b/\xc3\xa9?x=a b#frag ", "https://example.com/a%20b/%C3%A9?x=a%20b"},
        {"https://example.com/wp/v2/sites/ my.site /users/me", "https://example.com/wp/v2/sites/%20my.site%20/users/me"},
        {"https://user:pw@example.com/p%2Fq", "https://user:pw@example.com/p%2Fq"},
        {"http://[::1]:8080/x", "http://[::1]:8080/x"},
    };
    for (const auto& [in, out] : cases) {
        auto got = normalize_url(in);
        ASSERT_TRUE(got) << in;
        EXPECT_EQ(*got, out);
    }
}

// A string body is sent byte for byte. The only Content-Type is the one the caller set, and no
// body at all still sends Content-Length 0.
TEST(HttpClient, RawBodiesGoAsBytesWithOnlyTheCallersContentType) {
    FakeServer server;
    server.reply("POST", "/raw", 201, "{}");
    server.reply("PUT", "/put", 204, "");
    // Built with an explicit length of 7 so the embedded NUL and later bytes are part of the body.
    const std::string bytes("\x89PNG\0\x01\xff", 7);
    auto typed = quick_client().send({.method = "POST",
                                      .url = server.url("/raw"),
                                      .headers = {{"Content-Type", "image/png"}, {"Content-Disposition", "attachment; filename=\"a b.png\""}},
                                      .body = bytes});
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->status, 201);
    auto untyped = quick_client().send({.method = "PUT", .url = server.url("/put"), .body = std::string("plain")});
    ASSERT_TRUE(untyped);
    // No body member at all; the server must still see an explicit Content-Length of 0.
    auto empty = quick_client().send({.method = "PUT", .url = server.url("/put")});
    ASSERT_TRUE(empty);

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].body, bytes);
    // Exactly one Content-Type: the client must not add its own beside the caller's.
    EXPECT_EQ(seen[0].header_count("Content-Type"), 1u);
    EXPECT_EQ(seen[0].header("Content-Type"), "image/png");
    EXPECT_EQ(seen[0].header("Content-Disposition"), "attachment; filename=\"a b.png\"");
    EXPECT_EQ(seen[1].body, "plain");
    EXPECT_FALSE(seen[1].header("Content-Type"));
    EXPECT_EQ(seen[2].header("Content-Length"), "0");
}

// Multipart bodies keep part order. Each part's name, optional file name and content type reach
// the server, and binary data is sent unchanged.
TEST(HttpClient, MultipartPartsKeepTheirOrderNamesAndTypes) {
    FakeServer server;
    server.reply("POST", "/form", 200, "{}");
    // Length 4 is given so the leading zero byte is kept.
    const std::string image("\x00\x01\x02\xff", 4);
    auto response = quick_client().send(
        {.method = "POST",
         .url = server.url("/form"),
         .body = Multipart{{.name = "purpose", .data = "image"},
                           {.name = "file", .data = image, .filename = "pic one.png", .content_type = "image/png"}}});
    ASSERT_TRUE(response);
    const auto seen = server.requests().at(0);
    // The client sets the multipart Content-Type itself, with a boundary the server then uses to
    // split the parts.
    EXPECT_TRUE(seen.header("Content-Type")->starts_with("multipart/form-data; boundary="));
    ASSERT_EQ(seen.parts.size(), 2u);
    EXPECT_EQ(seen.parts[0].name, "purpose");
    EXPECT_EQ(seen.parts[0].content, "image");
    // A part given no filename arrives with an empty one.
    EXPECT_EQ(seen.parts[0].filename, "");
    EXPECT_EQ(seen.parts[1].name, "file");
    EXPECT_EQ(seen.parts[1].filename, "pic one.png");
    EXPECT_EQ(seen.parts[1].content_type, "image/png");
    EXPECT_EQ(seen.parts[1].content, image);
}

// RawServer answers every request with the fixed text its function returns and records the raw
// request text, so the method line and body can be checked as sent.
TEST(HttpClient, CustomMethodsCarryTheirBodyAndHeaders) {
    RawServer server([](const std::string&) {
        // Content-Length 5 matches the 5-byte body "<ok/>".
        return std::string("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nContent-Length: 5\r\n"
                           "Connection: close\r\n\r\n<ok/>");
    });
    auto propfind = quick_client().send({.method = "PROPFIND",
                                         .url = server.url("/dav/book/"),
                                         .headers = {{"Depth", "1"}, {"Content-Type", "application/xml"}},
                                         .body = std::string("<propfind/>")});
    // On failure the error detail is printed to show why the send failed.
    ASSERT_TRUE(propfind) << propfind.error().detail;
    EXPECT_EQ(propfind->status, 207);
    EXPECT_EQ(propfind->body, "<ok/>");
    auto mkcol = quick_client().send({.method = "MKCOL", .url = server.url("/dav/new/")});
    ASSERT_TRUE(mkcol);

    const auto raw = server.requests();
    ASSERT_EQ(raw.size(), 2u);
    // The request line carries the custom method verbatim and only the path, not the full URL.
    EXPECT_TRUE(raw[0].starts_with("PROPFIND /dav/book/ HTTP/1.1\r\n"));
    EXPECT_NE(raw[0].find("\r\nDepth: 1\r\n"), std::string::npos);
    // The body follows directly after the blank line that ends the headers.
    EXPECT_TRUE(raw[0].ends_with("\r\n\r\n<propfind/>"));
    EXPECT_TRUE(raw[1].starts_with("MKCOL /dav/new/ HTTP/1.1\r\n"));
}

// On a redirect, Authorization and Cookie follow only when the target has the same host name. A
// different name drops both, while the redirect itself is still followed.
TEST(HttpClient, RedirectsKeepCredentialsOnTheSameHostOnly) {
    FakeServer other;
    other.reply("GET", "/landing", 200, "there");
    FakeServer origin;
    origin.on("GET", "/away", [&](const auto&, httplib::Response& res) {
        res.status = 302;
        // Another host name for the same loopback: credentials must not follow.
        res.set_header("Location", "http://localhost:" + std::to_string(other.port()) + "/landing");
    });
    // A relative Location with 307 stays on the same host as the first request.
    origin.on("GET", "/near", [](const auto&, httplib::Response& res) { res.set_redirect("/here", 307); });
    origin.reply("GET", "/here", 200, "here");

    const Headers credentials = {{"Authorization", "Bearer secret"}, {"Cookie", "s=1"}};
    auto away = quick_client().send({.url = origin.url("/away"), .headers = credentials});
    ASSERT_TRUE(away) << away.error().detail;
    EXPECT_EQ(away->status, 200);
    EXPECT_EQ(away->body, "there");
    // url reports the final address after the redirect, not the one first requested.
    EXPECT_EQ(away->url, "http://localhost:" + std::to_string(other.port()) + "/landing");
    const auto landed = other.requests().at(0);
    // Both credential headers are absent at the other host, even though it is the same machine.
    EXPECT_FALSE(landed.header("Authorization"));
    EXPECT_FALSE(landed.header("Cookie"));

    auto near = quick_client().send({.url = origin.url("/near"), .headers = credentials});
    ASSERT_TRUE(near);
    EXPECT_EQ(near->body, "here");
    // back() is the last request the origin saw, the one to "/here", and it kept the token.
    EXPECT_EQ(origin.requests().back().header("Authorization"), "Bearer secret");
}

// A redirect to itself and a redirect to an ftp URL both end as Redirect errors rather than
// responses.
TEST(HttpClient, RedirectsThatCannotBeFollowedAreErrors) {
    FakeServer server;
    // "/loop" points at itself, so following can never end.
    server.on("GET", "/loop", [](const auto&, httplib::Response& res) { res.set_redirect("/loop"); });
    server.on("GET", "/ftp", [](const auto&, httplib::Response& res) { res.set_redirect("ftp://127.0.0.1/file"); });
    for (const char* path : {"/loop", "/ftp"}) {
        auto response = quick_client().send({.url = server.url(path)});
        ASSERT_FALSE(response) << path;
        EXPECT_EQ(response.error().kind, ErrorKind::Redirect) << path << ": " << response.error().detail;
        // The description names the URL first requested, not the redirect target.
        EXPECT_EQ(response.error().describe(), "error following redirect for url (" + server.url(path) + ")");
    }
    // Without following, the redirect itself is the answer.
    auto answered = Client(ClientOptions{.total_timeout = 5s, .max_redirects = 0}).send({.url = server.url("/loop")});
    // With max_redirects 0 the 302 from "/loop" is returned as the response instead of being
    // followed.
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 302);
}

TEST(HttpClient, ASilentPeerTimesOutAsASendError) {
    RawServer silent;  // accepts the connection, never answers
    const auto start = std::chrono::steady_clock::now();
    // The 300 ms total limit is the only thing that can end this request, since the peer never
    // replies.
    auto response = Client(ClientOptions{.total_timeout = 300ms}).send({.url = silent.url("/ghost/api/admin/site/")});
    ASSERT_FALSE(response);
    // Finishing well under 5 s shows the 300 ms limit ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // A time-out before any response head is a Send error with timed_out set.
    EXPECT_EQ(response.error().kind, ErrorKind::Send);
    EXPECT_TRUE(response.error().timed_out);
    EXPECT_EQ(response.error().describe(), "error sending request for url (" + silent.url("/ghost/api/admin/site/") + ")");
}

TEST(HttpClient, ARefusedConnectionIsASendError) {
    int port;
    {
        // The server is destroyed at the end of this block after its port is read, so the port has
        // no listener when the request is made.
        RawServer gone;
        port = gone.port();
    }
    auto response = quick_client().send({.url = "http://127.0.0.1:" + std::to_string(port) + "/"});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, ErrorKind::Send);
    // timed_out is false, which separates a refused connection from a silent peer.
    EXPECT_FALSE(response.error().timed_out);
}

// A body that starts and then stalls: the head arrived, so the failure is the body's.
TEST(HttpClient, ABodyCutByTheTimeOutKeepsTheHead) {
    FakeServer server;
    // done lets the test release the provider's wait once the client has given up. At most 60 × 50
    // ms = 3 s, so the server thread can finish.
    std::atomic<bool> done{false};
    server.on("GET", "/slow", [&](const auto&, httplib::Response& res) {
        res.status = 503;
        // At offset 0 it writes the 7 bytes "partial", then waits until done or 3 s pass.
        res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) sink.write("partial", 7);
            for (int i = 0; i < 60 && !done; ++i) std::this_thread::sleep_for(50ms);
            sink.done();
            return true;
        });
    });
    // The 500 ms limit falls after the head and first chunk but inside the stall.
    auto response = Client(ClientOptions{.total_timeout = 500ms}).send({.url = server.url("/slow")});
    done = true;
    // The send still succeeds with the 503 head. The failure sits in body_error as a Body error
    // marked timed out.
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 503);
    ASSERT_TRUE(response->body_error);
    EXPECT_EQ(response->body_error->kind, ErrorKind::Body);
    EXPECT_TRUE(response->body_error->timed_out);
    EXPECT_EQ(response->body_error->describe(), "request or response body error");
}

TEST(HttpClient, StreamsChunksAndCancels) {
    FakeServer server;
    std::atomic<bool> done{false};
    server.on("POST", "/v1/chat/completions", [&](const auto&, httplib::Response& res) {
        // Offsets count bytes already sent. 0 writes the first 11-byte event, and 11 writes the
        // second. At 22 (11 + 11) the stream ends, unless the latest request carried X-Stall,
        // which first waits up to 100 × 50 ms = 5 s.
        res.set_chunked_content_provider("text/event-stream", [&](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) {
                sink.write("data: one\n\n", 11);
                return true;
            }
            if (offset == 11) {
                sink.write("data: two\n\n", 11);
                return true;
            }
            if (offset == 22 && server.requests().back().header("X-Stall")) {
                for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(50ms);
            }
            sink.done();
            return true;
        });
    });
    // Only a connect time-out is set for these streaming sends.
    const Client client(ClientOptions{.connect_timeout = 5s});

    std::string streamed;
    int heads = 0;
    // on_head runs once per response; returning whether the status is 200 decides if the body is
    // streamed. on_body gets each chunk and returns true to go on.
    auto whole = client.send({.method = "POST",
                              .url = server.url("/v1/chat/completions"),
                              .body = std::string("{}"),
                              .on_head = [&](const ResponseHead& head) { return ++heads, head.status == 200; },
                              .on_body = [&](const ResponseHead&, std::string_view chunk) { return streamed.append(chunk), true; }});
    ASSERT_TRUE(whole);
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(streamed, "data: one\n\ndata: two\n\n");
    // With on_body set, chunks go to the callback and body stays empty.
    EXPECT_EQ(whole->body, "");

    // The callback stops the stream.
    auto stopped = client.send({.method = "POST",
                                .url = server.url("/v1/chat/completions"),
                                .body = std::string("{}"),
                                .on_body = [&](const ResponseHead&, std::string_view) { return false; }});
    // on_body returning false aborts the send as a Cancelled error.
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, ErrorKind::Cancelled);

    // A token cancels while the server is silent.
    CancelToken token;
    // The token is copied into the thread, and cancelling the copy still stops the send, so copies
    // act on one cancellation.
    std::thread canceller([token] {
        std::this_thread::sleep_for(300ms);
        token.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    // X-Stall makes the server go silent after the two events, and the token fires at 300 ms
    // during that silence.
    auto cancelled = client.send({.method = "POST",
                                  .url = server.url("/v1/chat/completions"),
                                  .headers = {{"X-Stall", "1"}},
                                  .body = std::string("{}"),
                                  .on_body = [](const ResponseHead&, std::string_view) { return true; },
                                  .cancel = token});
    // join first, then done, which frees the server's stall loop for shutdown.
    canceller.join();
    done = true;
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind, ErrorKind::Cancelled);
    // Under 3 s shows the cancel ended the wait, not the server's 5 s stall.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(HttpClient, DownloadsToAFileWithProgress) {
    quillory_test::TempDir dir;
    FakeServer server;
    // 300000 bytes cycling a to z, so a dropped or reordered chunk would change the file.
    std::string payload(300000, 'x');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + i % 26);
    server.reply("GET", "/release.tar.gz", 200, payload, "application/octet-stream");
    server.reply("GET", "/missing", 404, "not here", "text/plain");

    uint64_t last = 0;
    std::optional<uint64_t> total;
    // With download_to, the body goes to that file instead of body. on_progress gets bytes
    // received so far and the expected total, and returning true continues.
    auto got = quick_client().send({.url = server.url("/release.tar.gz"),
                                    .download_to = dir / "release.tar.gz",
                                    .on_progress = [&](uint64_t received, std::optional<uint64_t> expected) {
                                        last = received;
                                        total = expected;
                                        return true;
                                    }});
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->body_error);
    EXPECT_EQ(got->body, "");
    EXPECT_EQ(quillory_test::read_file(dir / "release.tar.gz"), payload);
    // The last progress call reports all 300000 bytes, and the expected total matches.
    EXPECT_EQ(last, payload.size());
    EXPECT_EQ(total, payload.size());

    // A 404 is not written to disk: its body comes back in memory and no file is created.
    auto missing = quick_client().send({.url = server.url("/missing"), .download_to = dir / "missing"});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "not here");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    // The file's folder does not exist, so the head still arrives but body_error reports a Body
    // error.
    auto unwritable = quick_client().send({.url = server.url("/release.tar.gz"), .download_to = dir / "no-dir" / "f"});
    ASSERT_TRUE(unwritable);
    ASSERT_TRUE(unwritable->body_error);
    EXPECT_EQ(unwritable->body_error->kind, ErrorKind::Body);
}

TEST(HttpClient, FormEncodingMediaTypesAndHeaderValues) {
    // Space becomes '+', '~' is escaped as %7E and '*' stays. The characters "-", "." and "_"
    // pass, empty stays empty, and "&", "=", "/", "?" and "#" are percent-encoded.
    const std::vector<std::pair<std::string, std::string>> encoded = {
        {"Café *~", "Caf%C3%A9+*%7E"}, {"a-b.c_d", "a-b.c_d"}, {"", ""}, {"x&y=z/?#", "x%26y%3Dz%2F%3F%23"}};
    for (const auto& [in, out] : encoded) EXPECT_EQ(form_urlencode(in), out) << in;

    // Accepted forms are type/subtype with optional parameters, and a quoted parameter value may
    // hold a space.
    for (const char* ok : {"image/png", "image/svg+xml", "text/plain; charset=utf-8", "application/octet-stream",
                           "multipart/form-data; boundary=\"a b\""})
        EXPECT_TRUE(check_media_type(ok)) << ok;
    // Refused: a missing type or subtype, a space inside a token, a parameter without "=", and
    // trailing CR LF.
    for (const char* bad : {"", "png", "/png", "image/", "image/p ng", "image/png; charset", "ima ge/png", "image/png\r\n"})
        EXPECT_FALSE(check_media_type(bad)) << bad;

    // Tabs and bytes above 0x7F are allowed in values; CR and DEL are not.
    EXPECT_TRUE(is_valid_header_value("Ghost a.b.c\t"));
    EXPECT_TRUE(is_valid_header_value("caf\xc3\xa9"));
    EXPECT_FALSE(is_valid_header_value("a\rb"));
    EXPECT_FALSE(is_valid_header_value("a\x7f"));
}

TEST(HttpClient, ResponseTextFollowsTheByteOrderMarkThenTheCharset) {
    struct Case {
        const char* content_type;  // nullptr: no Content-Type
        std::string body;
        std::string text;
    };
    // Without Content-Type the body is taken as UTF-8. A charset label, quoted or not, selects the
    // decoding. An unknown label still yields text, with the byte that is not valid replaced.
    const std::vector<Case> cases = {
        {nullptr, "caf\xc3\xa9", "caf\xc3\xa9"},
        {"text/plain; charset=\"ISO-8859-1\"", "caf\xe9", "caf\xc3\xa9"},
        {"text/plain;charset=gbk", "\xd6\xd0", "\xe4\xb8\xad"},
        {"text/plain; charset=no-such-charset", "a\xff" "b", "a\xef\xbf\xbd" "b"},
        // A mark wins over the label and is dropped.
        {"text/xml; charset=ISO-8859-1", "\xef\xbb\xbf" "caf\xc3\xa9", "caf\xc3\xa9"},
        {"text/xml", std::string("\xff\xfe" "a\0", 4), "a"},
        {"text/xml", std::string("\xfe\xff\0" "a", 4), "a"},
    };
    // Each Response is built by hand, so response_text is checked without any network.
    for (const auto& c : cases) {
        Response response;
        if (c.content_type) response.headers.emplace_back("Content-Type", c.content_type);
        response.body = c.body;
        EXPECT_EQ(response_text(response), c.text) << (c.content_type ? c.content_type : "(none)");
    }
    // When body_error is set the text is empty, even though part of the body is present.
    Response cut;
    cut.body = "partial";
    cut.body_error = Error{.kind = ErrorKind::Body};
    EXPECT_EQ(response_text(cut), "");
}

}  // namespace
