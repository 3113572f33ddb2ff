// Publishing against loopback stand-ins for Ghost, WordPress, WordPress.com and Medium
// that check what the real services check: signatures and tokens, headers, paths and
// queries, multipart parts, exact JSON bodies; and the error texts users read.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>

#include "commands/publish.h"
#include "fake_server.h"
#include "invoke_by_name.h"
#include "services/base64.h"
#include "services/publish/error.h"
#include "services/publish/ghost.h"
#include "services/publish/medium.h"
#include "services/publish/verify.h"
#include "services/publish/wordpress.h"
#include "services/publish/wordpress_com.h"

namespace {

namespace pub = quillory_lib::services::publish;
namespace cmd = quillory_lib::commands::publish;
namespace m = quillory_lib::models::publish;
using pub::Json;
using pub::PublishError;
using pub::types::BodyFormat;
using pub::types::PublishInput;
using quillory_test::FakeServer;
using quillory_test::RawServer;
using quillory_test::RecordedRequest;
using namespace std::chrono_literals;

const std::string kKeyId = "6489f1c9e4b0a1";
const std::string kSecretHex = "a1bffb08c0beebc8e35418727932fc267e3d62d26239496ddbe7a2b8670d8ac0";
// The API key has the Admin form "id:secret", whose secret half is written in hex.
const std::string kApiKey = kKeyId + ":" + kSecretHex;

// Turns each pair of hex digits into one byte through stoi in base 16, so it expects an even
// length.
std::string unhex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// Maps '-' and '_' back to '+' and '/' and pads with '=' to a multiple of 4 (a 6-character segment
// gets two). It then decodes strictly and dereferences the result, so it expects valid input.
std::string b64url_decode(std::string s) {
    for (char& c : s) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (s.size() % 4) s += '=';
    return *quillory_lib::services::base64::decode_strict(s);
}

// Splits at every '.', keeping empty pieces: "a..b" gives "a", "" and "b", and text with no dot
// gives one part.
std::vector<std::string> split_dots(const std::string& token) {
    std::vector<std::string> parts;
    size_t start = 0, dot;
    while ((dot = token.find('.', start)) != std::string::npos) {
        parts.push_back(token.substr(start, dot - start));
        start = dot + 1;
    }
    parts.push_back(token.substr(start));
    return parts;
}

// What Ghost checks of its admin token; an empty answer means it passes.
std::string ghost_token_problem(const RecordedRequest& r) {
    // The checks run in order and the first one that fails names the problem, so a 401 body shows
    // which rule the token broke.
    if (r.header("Accept-Version") != "v5.0") return "Accept-Version";
    const auto auth = r.header("Authorization").value_or("");
    if (!auth.starts_with("Ghost ")) return "scheme";
    // substr(6) drops the "Ghost " scheme so that only the three-part token remains.
    const auto parts = split_dots(auth.substr(6));
    if (parts.size() != 3) return "parts";
    if (b64url_decode(parts[0]) != R"({"alg":"HS256","kid":")" + kKeyId + R"(","typ":"JWT"})") return "header";
    const Json claims = Json::parse(b64url_decode(parts[1]));
    // A nlohmann object keeps its keys sorted and dump() with no indent is compact, so the decoded
    // text must equal its own re-dump.
    if (b64url_decode(parts[1]) != claims.dump()) return "claims not compact and sorted";
    if (claims["aud"] != "/admin/") return "aud";
    const int64_t iat = claims["iat"], exp = claims["exp"];
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The lifetime must be exactly 300 seconds, and iat must be within 5 seconds of this server's
    // clock.
    if (exp - iat != 300 || iat > now + 5 || iat < now - 5) return "times";
    const std::string key = unhex(kSecretHex), input = parts[0] + "." + parts[1];
    unsigned char mac[32];
    unsigned len = 0;
    // The signature is HMAC-SHA256 over "header.claims", keyed with the raw bytes of the hex
    // secret. It is then re-encoded as base64url without '=' padding, to be compared with the
    // token's third part.
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &len);
    std::string expected = quillory_lib::services::base64::encode(std::string_view(reinterpret_cast<char*>(mac), len));
    while (expected.back() == '=') expected.pop_back();
    for (char& c : expected) c = c == '+' ? '-' : c == '/' ? '_' : c;
    if (parts[2] != expected) return "signature";
    return "";
}

// A Ghost site that refuses a request whose token would not pass.
void ghost_route(FakeServer& server, const std::string& method, const std::string& path, std::string answer) {
    // The route answers 401 with Ghost's errors JSON naming the failed check, and otherwise sends
    // the fixed answer.
    server.on(method, path, [answer](const RecordedRequest& r, httplib::Response& res) {
        if (auto problem = ghost_token_problem(r); !problem.empty()) {
            res.status = 401;
            res.set_content(R"({"errors":[{"message":")" + problem + "\"}]}", "application/json");
            return;
        }
        res.set_content(answer, "application/json");
    });
}

// The base input is a draft HTML post titled "Hello". Tests set the optional fields on top of it.
PublishInput input_with(std::vector<std::string> tags = {}) {
    PublishInput in;
    in.title = "Hello";
    in.body = "<p>Hi</p>";
    in.body_format = BodyFormat::Html;
    in.tags = std::move(tags);
    in.status = "draft";
    return in;
}

// Gives the exact text users read for an error.
std::string text_of(const PublishError& e) { return e.to_string(); }

// ---- responses and errors ----

TEST(PublishErrors, StatusTableAndBodyCut) {
    FakeServer server;
    const std::string long_body(900, 'x');
    std::string cjk;
    for (int i = 0; i < 800; ++i) cjk += "\u4e2d";
    struct Case {
        int status;
        std::string body;
        std::string content_type;
        std::string expected;  // "" when accepted
    };
    // 2xx statuses, including 299, are accepted. 3xx and 5xx read "Platform returned", and the
    // colon stays even with an empty body. 401 and 403 read "Authentication rejected", with ":
    // body" only when a body exists, and 429 reads "Quota exceeded". Bodies are cut at 800
    // characters: 800 'y' stay whole, while 801 'z' become 800 plus " …(truncated)". 800
    // three-byte characters are not cut, so the limit counts characters, not bytes. A gbk-labelled
    // body is converted by its charset before quoting.
    const std::vector<Case> cases = {
        {200, "{}", "application/json", ""},
        {299, "{}", "application/json", ""},
        {300, "", "text/plain", "Platform returned 300: "},
        {304, "", "text/plain", "Platform returned 304: "},
        {401, "", "text/plain", "Authentication rejected: HTTP 401"},
        {403, "denied", "text/plain", "Authentication rejected: HTTP 403: denied"},
        {429, long_body, "text/plain", "Quota exceeded: HTTP 429: " + std::string(800, 'x') + " \u2026(truncated)"},
        {500, "", "text/plain", "Platform returned 500: "},
        {500, std::string(800, 'y'), "text/plain", "Platform returned 500: " + std::string(800, 'y')},
        {502, std::string(801, 'z'), "text/plain", "Platform returned 502: " + std::string(800, 'z') + " \u2026(truncated)"},
        {503, cjk, "text/plain; charset=utf-8", "Platform returned 503: " + cjk},
        {500, "\xd6\xd0\xce\xc4", "text/plain; charset=gbk", "Platform returned 500: \u4e2d\u6587"},
    };
    for (const auto& c : cases) {
        server.reply("GET", "/r", c.status, c.body, c.content_type);
        // send succeeds for any HTTP status; only check_response turns a status into an error.
        auto response = pub::send(pub::publish_http_client(5s), {.url = server.url("/r")});
        ASSERT_TRUE(response) << c.status;
        auto checked = pub::check_response(std::move(*response));
        if (c.expected.empty()) {
            EXPECT_TRUE(checked) << c.status;
        } else {
            ASSERT_FALSE(checked) << c.status;
            EXPECT_EQ(text_of(checked.error()), c.expected) << c.status;
        }
    }
}

TEST(PublishErrors, NetworkAndBodyFailuresReadAsTheClientDescribesThem) {
    FakeServer server;
    server.reply("GET", "/page", 200, "<html>hi</html>", "text/html");
    auto page = pub::send(pub::publish_http_client(5s), {.url = server.url("/page")});
    ASSERT_TRUE(page);
    // A 200 answer whose body is not JSON fails in read_json_body with the client's decoding
    // message.
    EXPECT_EQ(text_of(pub::read_json_body(*page).error()), "Unexpected response: json: error decoding response body");

    RawServer silent;
    // The silent server never answers, so the 1-second timeout fires and the error names the URL.
    auto timed_out = pub::send(pub::publish_http_client(1s), {.url = silent.url("/ghost/api/admin/site/")});
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(text_of(timed_out.error()),
              "Network error: error sending request for url (" + silent.url("/ghost/api/admin/site/") + ")");

    // A URL with no scheme fails while the request is built, before any connection.
    auto bare = pub::send(pub::publish_http_client(5s), {.url = "example.com/wp-json/wp/v2/users/me"});
    EXPECT_EQ(text_of(bare.error()), "Network error: builder error");

    // take_chars counts characters: "a中b" cut to 2 keeps "a中", and a count past the end returns
    // the whole text.
    EXPECT_EQ(pub::take_chars("a\u4e2db", 2), "a\u4e2d");
    EXPECT_EQ(pub::take_chars("ab", 5), "ab");
}

// ---- Ghost ----

TEST(Ghost, AdminTokenIsASignedJwtWithFixedClaims) {
    // Whitespace around the key is trimmed. The claims are sorted aud, exp, iat, with exp = iat +
    // 300, so 1700000000 gives 1700000300, and each part is base64url without '+', '/' or '='.
    auto token = pub::ghost::ghost_admin_token("  " + kApiKey + "\n", 1700000000);
    ASSERT_TRUE(token);
    const auto parts = split_dots(*token);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(b64url_decode(parts[0]), R"({"alg":"HS256","kid":"6489f1c9e4b0a1","typ":"JWT"})");
    EXPECT_EQ(b64url_decode(parts[1]), R"({"aud":"/admin/","exp":1700000300,"iat":1700000000})");
    for (const auto& p : parts) EXPECT_EQ(p.find_first_of("+/="), std::string::npos);
    // Same second, same token; upper-case hex decodes alike.
    std::string upper = kSecretHex;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(pub::ghost::ghost_admin_token(kKeyId + ":" + upper, 1700000000), token);
    EXPECT_NE(pub::ghost::ghost_admin_token(kApiKey, 1700000001), token);
}

TEST(Ghost, MalformedKeysNameTheirFault) {
    const std::string must =
        "Bad config: Ghost api_key must be 'id:secret' (Admin API Key from Ghost Admin \u2192 Integrations). The Content API Key "
        "is a single hex string with no colon and cannot publish \u2014 use the Admin API Key instead.";
    auto hex_msg = [](const std::string& inner) {
        return "Bad config: Ghost api_key secret half must be hex characters (got: " + inner +
               "). Make sure you copied the full Admin API Key from Ghost Admin \u2192 Integrations \u2192 your integration.";
    };
    // The secret half is everything after the first colon, so "id:ab:cd" has a secret of length 5
    // and fails on length. "id:ab:c" has an even length of 4, so it fails on its first non-hex
    // byte, the colon 0x3a. Length is checked before characters, and a non-ASCII secret reports
    // its first byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a1b2c3d4", must},
        {":abcd", "Bad config: Ghost api_key has empty id or secret half"},
        {"id:", "Bad config: Ghost api_key has empty id or secret half"},
        {"id:abc", hex_msg("odd length: 3")},
        {"id:ag", hex_msg("not hex: 0x67")},
        {"id:ab:cd", hex_msg("odd length: 5")},
        {"id:ab:c", hex_msg("not hex: 0x3a")},
        {"id:\xc3\xa9\xc3\xa9", hex_msg("not hex: 0xc3")},
    };
    for (const auto& [key, text] : cases) {
        auto token = pub::ghost::ghost_admin_token(key, 1);
        ASSERT_FALSE(token) << key;
        EXPECT_EQ(text_of(token.error()), text) << key;
    }
}

TEST(Ghost, TagsUploadAndPostPassGhostsChecks) {
    FakeServer ghost;
    ghost_route(ghost, "GET", "/ghost/api/admin/tags/",
                R"({"tags":[{"name":"b"},{"name":"fiction"},{"name":"a"},{"slug":"no-name"},{"name":"Fiction"},{"name":"b"},{"name":7}]})");
    ghost_route(ghost, "POST", "/ghost/api/admin/images/upload/", R"({"images":[{"url":"https://g.example/content/images/x.png"}]})");
    ghost_route(ghost, "POST", "/ghost/api/admin/posts/", R"({"posts":[{"id":"64f0","url":"https://g.example/hello/"}]})");
    // The extra slashes in admin_url still reach the /ghost/api/admin routes.
    const m::Ghost config{ghost.url("//"), kApiKey};

    auto tags = pub::ghost::list_tags(config);
    ASSERT_TRUE(tags) << text_of(tags.error());
    // Only string names are kept. Exact repeats are removed and the rest sorted bytewise, so
    // "Fiction" comes before "a" and both case variants stay.
    EXPECT_EQ(*tags, (std::vector<std::string>{"Fiction", "a", "b", "fiction"}));
    EXPECT_EQ(ghost.requests().at(0).query, "limit=all");

    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0, 0xff};
    auto image = pub::ghost::upload_post_image(png, "dir/cover image.png", "image/png", config);
    ASSERT_TRUE(image) << text_of(image.error());
    EXPECT_EQ(image->url, "https://g.example/content/images/x.png");
    // Ghost has no attachment id, so the upload answers 0.
    EXPECT_EQ(image->attachment_id, 0u);
    const auto upload = ghost.requests().at(1);
    // The upload is multipart with "purpose" set to "image" first, then "file" carrying the name
    // and type as given and the bytes verbatim, zero and 0xff included.
    ASSERT_EQ(upload.parts.size(), 2u);
    EXPECT_EQ(upload.parts[0].name, "purpose");
    EXPECT_EQ(upload.parts[0].content, "image");
    EXPECT_EQ(upload.parts[1].name, "file");
    EXPECT_EQ(upload.parts[1].filename, "dir/cover image.png");
    EXPECT_EQ(upload.parts[1].content_type, "image/png");
    EXPECT_EQ(upload.parts[1].content, std::string(png.begin(), png.end()));

    PublishInput in = input_with({"b", "a", "b", ""});
    in.slug = "";
    in.feature_image_url = "https://g.example/c.png";
    in.featured_media_id = 5;       // not Ghost's
    in.publication_id = "ignored";  // not Ghost's
    auto post = pub::ghost::publish(in, config);
    ASSERT_TRUE(post) << text_of(post.error());
    EXPECT_EQ(post->url, "https://g.example/hello/");
    EXPECT_EQ(post->remote_id, "64f0");
    const auto sent = ghost.requests().at(2);
    EXPECT_EQ(sent.query, "source=html");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    // The body has its keys sorted and the tags sent as given, duplicates and the empty name
    // included. The empty slug is sent as "", while featured_media_id and publication_id are not
    // sent.
    EXPECT_EQ(sent.body,
              R"({"posts":[{"feature_image":"https://g.example/c.png","html":"<p>Hi</p>","slug":"","status":"draft",)"
              R"("tags":[{"name":"b"},{"name":"a"},{"name":"b"},{"name":""}],"title":"Hello"}]})");

    // Without optional values and tags.
    ASSERT_TRUE(pub::ghost::publish(input_with(), config));
    // Unset slug and feature image are left out entirely, and no tags give an empty array.
    EXPECT_EQ(ghost.requests().at(3).body, R"({"posts":[{"html":"<p>Hi</p>","status":"draft","tags":[],"title":"Hello"}]})");
}

TEST(Ghost, RefusalsAndMissingAnswerValues) {
    FakeServer ghost;
    ghost_route(ghost, "GET", "/ghost/api/admin/tags/", R"({"tags":{"name":"a"}})");
    ghost_route(ghost, "POST", "/ghost/api/admin/posts/", R"({"posts":[{"id":12,"url":"u"}]})");
    ghost_route(ghost, "POST", "/ghost/api/admin/images/upload/", R"({"images":[]})");
    const m::Ghost config{ghost.url(), kApiKey};

    // A tags object instead of an array, a numeric post id and an empty images array each give an
    // "Unexpected response" naming the missing value.
    EXPECT_EQ(text_of(pub::ghost::list_tags(config).error()), "Unexpected response: no tags array");
    EXPECT_EQ(text_of(pub::ghost::publish(input_with(), config).error()), "Unexpected response: no posts[0].id");
    EXPECT_EQ(text_of(pub::ghost::upload_post_image({1}, "a.png", "image/png", config).error()),
              "Unexpected response: no images[0].url");
    const size_t sent = ghost.request_count();

    // An empty mime or one without a '/' is refused before sending, as is an empty admin_url; the
    // request count below proves that nothing went out.
    for (const char* mime : {"", "png"}) {
        auto bad = pub::ghost::upload_post_image({1}, "a.png", mime, config);
        EXPECT_TRUE(text_of(bad.error()).starts_with("Bad config: bad mime: ")) << mime;
    }
    EXPECT_EQ(text_of(pub::ghost::publish(input_with(), m::Ghost{"", kApiKey}).error()),
              "Bad config: ghost config missing admin_url or api_key");
    EXPECT_EQ(ghost.request_count(), sent);

    // Platform guards: bare for the upload, a bad configuration for the publish, nothing for tags.
    const m::PlatformConfig wordpress = m::WordPressSelfHosted{ghost.url(), "", ""};
    // The command wrappers check the platform variant first. The upload wrapper's error is the
    // bare text, while the publish wrapper's is a Bad config. Listing tags for a platform that has
    // none answers an empty list.
    EXPECT_EQ(cmd::upload_post_image_ghost({1}, "a.png", "image/png", wordpress).error().to_string(), "not a Ghost config");
    EXPECT_EQ(cmd::publish_to_ghost(input_with(), wordpress).error().to_string(), "Bad config: not a Ghost config");
    EXPECT_EQ(cmd::list_publish_tags(m::Medium{""}), std::vector<std::string>{});
    EXPECT_EQ(ghost.request_count(), sent);
}

// ---- self-hosted WordPress ----

struct WordPressSite {
    // Every handler captures this, so the object must stay where it was constructed. Each route
    // first compares the Authorization header with expected_auth and answers 401 with a
    // WordPress-style code on a mismatch.
    explicit WordPressSite(std::string auth) : expected_auth(std::move(auth)) {
        auto guard = [this](const RecordedRequest& r, httplib::Response& res) {
            if (r.header("Authorization") != expected_auth) {
                res.status = 401;
                res.set_content(R"({"code":"rest_not_logged_in"})", "application/json");
                return false;
            }
            return true;
        };
        site.on("GET", prefix + "/tags", [=, this](const RecordedRequest& r, httplib::Response& res) {
            if (!guard(r, res)) return;
            // Search answers depend on the exact encoded query. Any other query gets a JSON object
            // instead of an array, which counts as no match.
            if (r.query == "search=News") res.set_content(R"([{"name":"NEWS","id":"9"},{"name":"news","id":4}])", "application/json");
            else if (r.query == "search=Caf%C3%A9+*%7E") res.set_content(R"([{"name":"café *~","id":11}])", "application/json");
            else if (r.query == "search=Old") res.set_content(R"([{"name":"old","id":3},{"name":"Old","id":30}])", "application/json");
            else res.set_content(R"({"code":"not an array"})", "application/json");
        });
        site.on("POST", prefix + "/tags", [=, this](const RecordedRequest& r, httplib::Response& res) {
            if (!guard(r, res)) return;
            res.status = 201;
            // Created tags get ids 100, 101 and so on from the created counter, so the order of
            // creation shows in the final tag list.
            res.set_content(R"({"id":)" + std::to_string(100 + created++) + "}", "application/json");
        });
        site.on("POST", prefix + "/posts", [=](const RecordedRequest& r, httplib::Response& res) {
            if (!guard(r, res)) return;
            res.status = 201;
            // The post id is the largest 64-bit unsigned value, which must survive as remote_id
            // without loss.
            res.set_content(R"({"id":18446744073709551615,"link":"https://blog.example/?p=1"})", "application/json");
        });
        site.on("POST", prefix + "/media", [=](const RecordedRequest& r, httplib::Response& res) {
            if (!guard(r, res)) return;
            res.status = 201;
            res.set_content(R"({"id":77,"source_url":"https://blog.example/wp-content/uploads/a.png"})", "application/json");
        });
    }
    std::string prefix = "/wp-json/wp/v2";
    std::string expected_auth;
    int created = 0;
    FakeServer site;
};

TEST(WordPress, BasicAuthorisationBytes) {
    // The first two cases give the same header, so spaces inside and around the app password do
    // not change it. The third case keeps a tab, a no-break space and the username's own spaces.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"admin", "abcd EFGH ijkl MNOP qrst UVWX", "Basic YWRtaW46YWJjZEVGR0hpamtsTU5PUHFyc3RVVldY"},
        {"admin", " abcdEFGHijklMNOPqrstUVWX ", "Basic YWRtaW46YWJjZEVGR0hpamtsTU5PUHFyc3RVVldY"},
        {" ed ", "a\tb\xc2\xa0" "c", "Basic IGVkIDphCWLCoGM="},
        {"ed", "   ", "Basic ZWQ6"},
    };
    for (const auto& [user, password, value] : cases) EXPECT_EQ(pub::wordpress::wordpress_basic_auth(user, password), value) << user;
}

TEST(WordPress, PublishResolvesTagsAndSendsTheExactPost) {
    WordPressSite wp(pub::wordpress::wordpress_basic_auth("editor", "abcd efgh"));
    // The extra trailing slashes on site_url are tolerated.
    const m::WordPressSelfHosted config{wp.site.url("///"), "editor", "abcd efgh"};
    // "Old" takes id 3 from the first answer entry "old", so the match ignores ASCII case and
    // stops at the first hit. "Fresh" meets a non-array answer and is created. The tags end as
    // [100,11,3,101,102].
    PublishInput in = input_with({"News", "Café *~", "Old", "Fresh", "News"});
    in.excerpt = "";
    in.featured_media_id = 0;
    auto post = pub::wordpress::publish(in, config);
    ASSERT_TRUE(post) << text_of(post.error());
    EXPECT_EQ(post->remote_id, "18446744073709551615");
    EXPECT_EQ(post->url, "https://blog.example/?p=1");

    const auto seen = wp.site.requests();
    std::vector<std::string> calls;
    // Each call is written as method, path and query so that the whole sequence is compared in
    // order.
    for (const auto& r : seen) calls.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query));
    // The first match for "News" has no usable id, so the tag is created; a later match
    // is never looked at. Each name is resolved again, repeats included.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "GET /wp-json/wp/v2/tags?search=News", "POST /wp-json/wp/v2/tags",
                         "GET /wp-json/wp/v2/tags?search=Caf%C3%A9+*%7E", "GET /wp-json/wp/v2/tags?search=Old",
                         "GET /wp-json/wp/v2/tags?search=Fresh", "POST /wp-json/wp/v2/tags",
                         "GET /wp-json/wp/v2/tags?search=News", "POST /wp-json/wp/v2/tags", "POST /wp-json/wp/v2/posts"}));
    EXPECT_EQ(seen[1].body, R"({"name":"News"})");
    EXPECT_EQ(seen[5].body, R"({"name":"Fresh"})");
    // The tag create carries exactly one Content-Type header, "application/json".
    EXPECT_EQ(seen[5].header_count("Content-Type"), 1u);
    EXPECT_EQ(seen[5].header("Content-Type"), "application/json");
    // The post body has its keys sorted. excerpt "" and featured_media 0 are sent because they
    // were set, not left out.
    EXPECT_EQ(seen.back().body,
              R"({"content":"<p>Hi</p>","excerpt":"","featured_media":0,"status":"draft","tags":[100,11,3,101,102],"title":"Hello"})");
}

TEST(WordPress, MediaGoesRawWithItsNameAndType) {
    WordPressSite wp(pub::wordpress::wordpress_basic_auth("editor", "pw"));
    const m::WordPressSelfHosted config{wp.site.url(), "editor", "pw"};
    const std::vector<uint8_t> bytes = {0xff, 0xd8, 0x00, 0x7f};
    auto image = pub::wordpress::upload_post_image(bytes, "caf\xc3\xa9 \"1\".jpg", "image/jpeg", config);
    ASSERT_TRUE(image) << text_of(image.error());
    EXPECT_EQ(image->attachment_id, 77u);
    EXPECT_EQ(image->url, "https://blog.example/wp-content/uploads/a.png");
    const auto r = wp.site.requests().at(0);
    // The image goes as the raw request body, not as multipart, with a single Content-Type and a
    // Content-Disposition that quotes the filename as given, inner quotes included.
    EXPECT_EQ(r.body, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(r.header_count("Content-Type"), 1u);
    EXPECT_EQ(r.header("Content-Type"), "image/jpeg");
    EXPECT_EQ(r.header("Content-Disposition"), "attachment; filename=\"caf\xc3\xa9 \"1\".jpg\"");

    // A line break in a header value sends nothing.
    for (auto [name, mime] : {std::pair{"a\r\nX-Evil: 1.png", "image/png"}, std::pair{"a.png", "image/png\n"}}) {
        auto refused = pub::wordpress::upload_post_image(bytes, name, mime, config);
        EXPECT_EQ(text_of(refused.error()), "Network error: builder error");
    }
    EXPECT_EQ(wp.site.request_count(), 1u);

    // Wrong credentials: the site's refusal, as the status check words it.
    auto refused = pub::wordpress::upload_post_image(bytes, "a.png", "image/png", m::WordPressSelfHosted{wp.site.url(), "editor", "no"});
    EXPECT_EQ(text_of(refused.error()), R"(Authentication rejected: HTTP 401: {"code":"rest_not_logged_in"})");
}

TEST(WordPress, AnswersWithoutUsableIdsAndEmptySettings) {
    FakeServer site;
    site.reply("POST", "/wp-json/wp/v2/posts", 201, R"({"id":"5","link":"l"})");
    site.reply("POST", "/wp-json/wp/v2/media", 201, R"({"source_url":"u"})");
    const m::WordPressSelfHosted config{site.url(), "u", "p"};
    // A string id, a missing link, a negative id, a media answer without an id and a fractional
    // tag id are each refused as unexpected responses.
    EXPECT_EQ(text_of(pub::wordpress::publish(input_with(), config).error()), "Unexpected response: no id");
    site.reply("POST", "/wp-json/wp/v2/posts", 201, R"({"id":5})");
    EXPECT_EQ(text_of(pub::wordpress::publish(input_with(), config).error()), "Unexpected response: no link");
    site.reply("POST", "/wp-json/wp/v2/posts", 201, R"({"id":-5,"link":"l"})");
    EXPECT_EQ(text_of(pub::wordpress::publish(input_with(), config).error()), "Unexpected response: no id");
    EXPECT_EQ(text_of(pub::wordpress::upload_post_image({1}, "a", "image/png", config).error()), "Unexpected response: no id");
    site.reply("GET", "/wp-json/wp/v2/tags", 200, "[]");
    site.reply("POST", "/wp-json/wp/v2/tags", 201, R"({"id":1.5})");
    EXPECT_EQ(text_of(pub::wordpress::publish(input_with({"x"}), config).error()), "Unexpected response: no id on tag create");
    const size_t sent = site.request_count();

    // Publishing with any of the three settings empty is refused before sending. The upload with
    // an empty site_url instead fails while the request is built, and both leave the request count
    // unchanged.
    for (const auto& empty : {m::WordPressSelfHosted{"", "u", "p"}, m::WordPressSelfHosted{site.url(), "", "p"},
                              m::WordPressSelfHosted{site.url(), "u", ""}})
        EXPECT_EQ(text_of(pub::wordpress::publish(input_with({"x"}), empty).error()),
                  "Bad config: wordpress config missing site_url / username / app_password");
    EXPECT_EQ(text_of(pub::wordpress::upload_post_image({1}, "a", "image/png", m::WordPressSelfHosted{"", "u", "p"}).error()),
              "Network error: builder error");
    EXPECT_EQ(site.request_count(), sent);

    const m::PlatformConfig medium = m::Medium{"t"};
    // The WordPress wrappers refuse a Medium config the same way as the Ghost ones: bare text for
    // the upload, a Bad config for the publish.
    EXPECT_EQ(cmd::upload_post_image_wordpress_self_hosted({1}, "a", "image/png", medium).error().to_string(), "not a WordPress config");
    EXPECT_EQ(cmd::publish_to_wordpress_self_hosted(input_with(), medium).error().to_string(), "Bad config: not a WordPress config");
}

// ---- WordPress.com ----

TEST(WordPressCom, BearerTokenAndTheSiteInThePath) {
    FakeServer api;
    // The site is put into the path as stored, with its spaces percent-encoded. The bearer token
    // is sent unchanged, space included.
    const std::string routes = "/wp/v2/sites/%20my.blog%20/";
    auto bearer = [](const RecordedRequest& r, httplib::Response& res) {
        if (r.header("Authorization") == "Bearer tok en") return true;
        res.status = 403;
        return false;
    };
    api.on("GET", routes + "tags", [&](const RecordedRequest& r, httplib::Response& res) {
        if (bearer(r, res)) res.set_content(R"([{"name":"\u00c9t\u00e9","id":1}])", "application/json");
    });
    api.on("POST", routes + "tags", [&](const RecordedRequest& r, httplib::Response& res) {
        if (bearer(r, res)) res.set_content(R"({"id":2})", "application/json");
    });
    api.on("POST", routes + "posts", [&](const RecordedRequest& r, httplib::Response& res) {
        if (bearer(r, res)) res.set_content(R"({"id":9,"link":"https://my.blog/p"})", "application/json");
    });
    api.on("POST", routes + "media", [&](const RecordedRequest& r, httplib::Response& res) {
        if (bearer(r, res)) res.set_content(R"({"id":3,"source_url":"https://my.blog/a.png"})", "application/json");
    });
    const m::WordPressCom config{" my.blog ", "tok en"};
    const std::string origin = api.url();

    // The existing "Été" differs from "été" only in a non-ASCII letter's case, so it is no match
    // and the tag is created with id 2.
    PublishInput in = input_with({"\u00e9t\u00e9"});  // differs only in non-ASCII case: created
    in.slug = "s";
    auto post = pub::wordpress_com::publish(in, config, origin);
    ASSERT_TRUE(post) << text_of(post.error());
    EXPECT_EQ(post->remote_id, "9");
    EXPECT_EQ(api.requests().at(0).query, "search=%C3%A9t%C3%A9");
    // Only the fields that were set are sent, so the body has the slug but no excerpt or
    // featured_media.
    EXPECT_EQ(api.requests().back().body, R"({"content":"<p>Hi</p>","slug":"s","status":"draft","tags":[2],"title":"Hello"})");

    auto image = pub::wordpress_com::upload_post_image({1, 2}, "a.png", "image/png", config, origin);
    ASSERT_TRUE(image) << text_of(image.error());
    EXPECT_EQ(image->attachment_id, 3u);

    const size_t sent = api.request_count();
    // The upload and the publish check site and token each with their own message, and neither
    // sends a request.
    EXPECT_EQ(text_of(pub::wordpress_com::upload_post_image({1}, "a", "image/png", m::WordPressCom{"", "t"}, origin).error()),
              "Bad config: missing site or token");
    EXPECT_EQ(text_of(pub::wordpress_com::publish(input_with(), m::WordPressCom{"s", ""}, origin).error()),
              "Bad config: wordpress_com config missing site or access_token");
    EXPECT_EQ(api.request_count(), sent);
    auto wrong = pub::wordpress_com::publish(input_with(), m::WordPressCom{" my.blog ", "other"}, origin);
    // A 403 with an empty body reads with no ": body" suffix.
    EXPECT_EQ(text_of(wrong.error()), "Authentication rejected: HTTP 403");

    const m::PlatformConfig ghost = m::Ghost{"a", "b"};
    EXPECT_EQ(cmd::upload_post_image_wordpress_com({1}, "a", "image/png", ghost).error().to_string(), "not a WordPress.com config");
    EXPECT_EQ(cmd::publish_to_wordpress_com(input_with(), ghost).error().to_string(), "Bad config: not a WordPress.com config");
}

// ---- Medium ----

TEST(Medium, LooksTheUserUpAndPostsUnderThem) {
    FakeServer api;
    auto bearer_json = [](const RecordedRequest& r, httplib::Response& res) {
        // The token is used as stored, leading spaces included, and every request must ask for
        // JSON.
        if (r.header("Authorization") == "Bearer   t" && r.header("Accept") == "application/json") return true;
        res.status = 401;
        res.set_content(R"({"errors":[{"message":"Token was invalid."}]})", "application/json");
        return false;
    };
    api.on("GET", "/v1/me", [&](const RecordedRequest& r, httplib::Response& res) {
        if (bearer_json(r, res)) res.set_content(R"({"data":{"id":"u1","username":"writer"}})", "application/json");
    });
    api.on("POST", "/v1/users/u1/posts", [&](const RecordedRequest& r, httplib::Response& res) {
        if (bearer_json(r, res)) res.set_content(R"({"data":{"id":"p1","url":"https://medium.com/@writer/p1"}})", "application/json");
    });
    api.on("POST", "/v1/publications//posts", [&](const RecordedRequest& r, httplib::Response& res) {
        if (bearer_json(r, res)) res.set_content(R"({"data":{"url":"https://medium.com/pub/p2"}})", "application/json");
    });
    // Publishing looks up the user through /v1/me, then posts under that user's id.
    const m::Medium config{"  t"};  // used as stored
    const std::string origin = api.url();

    PublishInput in = input_with({"a", "b", "c", "d", "e"});
    in.body = "# Hi";
    in.body_format = BodyFormat::Markdown;
    in.slug = "https://blog.example/hi";
    in.excerpt = "not sent";
    in.status = "public";
    auto post = pub::medium::publish(in, config, origin);
    ASSERT_TRUE(post) << text_of(post.error());
    EXPECT_EQ(post->url, "https://medium.com/@writer/p1");
    EXPECT_EQ(post->remote_id, "p1");
    ASSERT_EQ(api.request_count(), 2u);
    // Only the first three of five tags are sent, the slug goes out as canonicalUrl, the excerpt
    // is left out and the format is "markdown".
    EXPECT_EQ(api.requests()[1].body,
              R"({"canonicalUrl":"https://blog.example/hi","content":"# Hi","contentFormat":"markdown","publishStatus":"public",)"
              R"("tags":["a","b","c"],"title":"Hello"})");

    PublishInput to_publication = input_with();
    to_publication.slug = "";
    to_publication.publication_id = "";
    // Once publication_id is set, even to "", the post goes straight to the publications path with
    // no /me look-up. The answer there has no data.id, and the empty slug adds no canonicalUrl.
    auto missing_id = pub::medium::publish(to_publication, config, origin);
    EXPECT_EQ(text_of(missing_id.error()), "Unexpected response: no data.id");
    EXPECT_EQ(api.requests().back().body, R"({"content":"<p>Hi</p>","contentFormat":"html","publishStatus":"draft","tags":[],"title":"Hello"})");
    EXPECT_EQ(api.request_count(), 3u);  // no look-up

    auto refused = pub::medium::publish(input_with(), m::Medium{"wrong"}, origin);
    EXPECT_EQ(text_of(refused.error()), R"(Authentication rejected: HTTP 401: {"errors":[{"message":"Token was invalid."}]})");
}

TEST(Medium, ImageUploadLimitsAndForm) {
    FakeServer api;
    api.on("POST", "/v1/images", [](const RecordedRequest& r, httplib::Response& res) {
        if (r.header("Authorization") != "Bearer t" || r.header("Accept") != "*/*") return void(res.status = 400);
        res.set_content(R"({"data":{"url":"https://cdn-images.medium.com/x.png","md5":"m"}})", "application/json");
    });
    const std::string origin = api.url();
    // An image of exactly kMaxImageBytes (26214400 per the refusal text) is accepted and sent as
    // the single multipart part "image".
    std::vector<uint8_t> at_limit(pub::medium::kMaxImageBytes, 7);
    auto image = pub::medium::upload_post_image(at_limit, "x.png", "image/png", m::Medium{"t"}, origin);
    ASSERT_TRUE(image) << text_of(image.error());
    EXPECT_EQ(image->url, "https://cdn-images.medium.com/x.png");
    EXPECT_EQ(image->attachment_id, 0u);
    const auto sent = api.requests().at(0);
    ASSERT_EQ(sent.parts.size(), 1u);
    EXPECT_EQ(sent.parts[0].name, "image");
    EXPECT_EQ(sent.parts[0].filename, "x.png");
    EXPECT_EQ(sent.parts[0].content_type, "image/png");
    EXPECT_EQ(sent.parts[0].content.size(), at_limit.size());

    at_limit.push_back(7);
    EXPECT_EQ(text_of(pub::medium::upload_post_image(at_limit, "x.png", "image/png", m::Medium{"t"}, origin).error()),
              "Bad config: image is 26214401 bytes; medium accepts up to 26214400");
    // With both an oversized image and an empty token, the token error wins, so the token is
    // checked before the size. Neither this refusal nor the bad mime sends anything.
    EXPECT_EQ(text_of(pub::medium::upload_post_image(at_limit, "x.png", "image/png", m::Medium{""}, origin).error()),
              "Bad config: medium token is empty");
    EXPECT_TRUE(text_of(pub::medium::upload_post_image({1}, "x.png", "", m::Medium{"t"}, origin).error()).starts_with("Bad config: bad mime: "));
    EXPECT_EQ(api.request_count(), 1u);

    // A non-string url in the answer reads as no data.url, even for an empty image.
    api.reply("POST", "/v1/images", 200, R"({"data":{"url":5}})");
    EXPECT_EQ(text_of(pub::medium::upload_post_image({}, "x.png", "image/png", m::Medium{"t"}, origin).error()),
              "Unexpected response: no data.url");

    const m::PlatformConfig ghost = m::Ghost{"a", "b"};
    EXPECT_EQ(cmd::upload_post_image_medium({1}, "a", "image/png", ghost).error().to_string(), "not a Medium config");
    EXPECT_EQ(cmd::publish_to_medium(input_with(), ghost).error().to_string(), "Bad config: not a Medium config");
}

// ---- channel verification ----

TEST(Verify, EachPlatformNamesWhatItReached) {
    FakeServer ghost;
    ghost_route(ghost, "GET", "/ghost/api/admin/site/", R"({"site":{"title":"My Ghost"}})");
    WordPressSite wp(pub::wordpress::wordpress_basic_auth("ed", "pw"));
    wp.site.reply("GET", "/wp-json/wp/v2/users/me", 200, R"({"name":"Ed"})");
    FakeServer api;
    api.reply("GET", "/wp/v2/sites/123/users/me", 200, R"({"name":null})");
    api.reply("GET", "/v1/me", 200, R"({"data":{"username":"writer"}})");
    const std::string origin = api.url();
    // The WordPress.com and Medium calls both go to the same api server.
    const pub::verify::Origins origins{origin, origin};

    auto ok = [&](const m::PlatformConfig& c) {
        auto r = pub::verify::verify_publish_channel(c, origins);
        return r ? *r : text_of(r.error());
    };
    // Each platform names what it reached: the Ghost site title, the WordPress user name, a fixed
    // phrase when WordPress.com gives a null name, and @username on Medium.
    EXPECT_EQ(ok(m::Ghost{ghost.url("//"), kApiKey}), "Connected to My Ghost");
    EXPECT_EQ(ghost.requests().at(0).path, "/ghost/api/admin/site/");
    EXPECT_EQ(ok(m::WordPressSelfHosted{wp.site.url("/"), "ed", "pw"}), "Connected as Ed");
    EXPECT_EQ(ok(m::WordPressCom{"123", "t"}), "Connected as WordPress.com user");
    EXPECT_EQ(ok(m::Medium{"t"}), "Connected as @writer");
    EXPECT_EQ(api.requests().back().header("Accept"), "application/json");

    ghost_route(ghost, "GET", "/ghost/api/admin/site/", R"({"site":{}})");
    // A missing site title falls back to "Ghost site", and an empty Medium username still answers
    // "Connected as @".
    EXPECT_EQ(ok(m::Ghost{ghost.url(), kApiKey}), "Connected to Ghost site");
    api.reply("GET", "/v1/me", 200, R"({"data":{"username":""}})");
    EXPECT_EQ(ok(m::Medium{"t"}), "Connected as @");

    const size_t sent = ghost.request_count() + api.request_count() + wp.site.request_count();
    // Each bad configuration fails before any request, as the unchanged total count shows. A site
    // without a scheme fails while the request is built.
    EXPECT_EQ(ok(m::Ghost{ghost.url(), ""}), "Bad config: ghost config missing admin_url or api_key");
    EXPECT_EQ(ok(m::Ghost{ghost.url(), "contentkey"}).substr(0, 40), "Bad config: Ghost api_key must be 'id:se");
    EXPECT_EQ(ok(m::WordPressSelfHosted{"s", "", "p"}), "Bad config: wordpress config missing site_url / username / app_password");
    EXPECT_EQ(ok(m::WordPressCom{"", "t"}), "Bad config: wordpress_com config missing site or access_token");
    EXPECT_EQ(ok(m::Medium{""}), "Bad config: medium token is empty");
    EXPECT_EQ(ok(m::WordPressSelfHosted{"blog.example", "u", "p"}), "Network error: builder error");
    EXPECT_EQ(ghost.request_count() + api.request_count() + wp.site.request_count(), sent);
}

TEST(Verify, ARedirectToAnotherHostCarriesNoCredentials) {
    FakeServer elsewhere;
    elsewhere.reply("GET", "/wp-json/wp/v2/users/me", 200, R"({"name":"someone"})");
    FakeServer site;
    // The site answers 301 to the same path on another port, so the redirect leads to a different
    // origin.
    site.on("GET", "/wp-json/wp/v2/users/me", [&](const RecordedRequest&, httplib::Response& res) {
        res.set_redirect("http://localhost:" + std::to_string(elsewhere.port()) + "/wp-json/wp/v2/users/me", 301);
    });
    auto r = pub::verify::verify_publish_channel(m::WordPressSelfHosted{site.url(), "u", "secret"});
    ASSERT_TRUE(r);
    // Verification follows the redirect and succeeds, but only the first request carries the Basic
    // credentials; the second arrives with no Authorization header.
    EXPECT_EQ(site.requests().at(0).header("Authorization"), pub::wordpress::wordpress_basic_auth("u", "secret"));
    EXPECT_FALSE(elsewhere.requests().at(0).header("Authorization"));
}

// ---- the commands through the dispatcher ----

TEST(PublishCommands, ArgumentsAreReadAsTheFrontEndSendsThem) {
    FakeServer ghost;
    ghost_route(ghost, "POST", "/ghost/api/admin/images/upload/", R"({"images":[{"url":"https://g/x.png"}]})");
    auto [ok, answer] = quillory_test::invoke_by_name(
        "upload_post_image_ghost",
        {{"bytes", {137, 80, 78, 71}}, {"filename", "x.png"}, {"mime", "image/png"},
         {"config", {{"api_key", kApiKey}, {"platform", "ghost"}, {"admin_url", ghost.url()}}}});
    EXPECT_TRUE(ok) << answer;
    EXPECT_EQ(answer.dump(), R"({"url":"https://g/x.png","attachment_id":0})");
    EXPECT_EQ(ghost.requests().at(0).parts.at(1).content, "\x89PNG");

    auto [refused, text] = quillory_test::invoke_by_name("verify_publish_channel", {{"config", {{"platform", "ghost"}, {"admin_url", "x"}}}});
    EXPECT_FALSE(refused);
    // A config missing its secret is refused with the command's invalid-args text and the reader's
    // message.
    EXPECT_EQ(text, "invalid args `config` for command `verify_publish_channel`: missing field `api_key`");

    // Listing tags for Medium succeeds with an empty list even with an empty token.
    auto [tags_ok, tags] = quillory_test::invoke_by_name("list_publish_tags", {{"config", {{"platform", "medium"}, {"token", ""}}}});
    EXPECT_TRUE(tags_ok);
    EXPECT_EQ(tags.dump(), "[]");
}

}  // namespace
