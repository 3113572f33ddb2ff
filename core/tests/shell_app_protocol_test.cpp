/*
 * Tests the handler that serves a built front end from brotli-compressed entries. It
 * percent-decodes a request path, drops the query and fragment, looks the key up with fallbacks,
 * decodes the stream, sets a content type, and gives pages a policy header. Fixture builds an
 * AssetSet from its entries, a slot table from build_slots, global script hashes and per-page
 * hashes. serve takes that set, a base policy, the path and a nonce source. Other tests call
 * build_csp, find, decompress, percent_decode and content_type_for directly.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "lib/app_protocol.h"

using namespace quillory_lib;
using namespace quillory_lib::embedded;

namespace {

// The base policy passed to serve. Hashes and nonces are merged into its script-src, and its other
// directives pass through unchanged.
constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self' asset: asset://localhost; style-src 'self' 'unsafe-inline'; "
    "connect-src ipc: ipc://localhost";

std::string brotli(const std::string& bytes) {
    // The buffer is sized to the encoder's worst case. size goes in as the capacity and comes back
    // as the number of bytes written, and the string is cut down to it.
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                      reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

// A small built front end: a page with one inline script, two equal script files, a
// style sheet, a nested page and a stream that does not decode.
struct Fixture {
    // Deques keep each key and stream at a fixed address as more are pushed, which matters because
    // entries point into them; a vector could reallocate and move them.
    std::deque<std::string> keys;
    std::deque<std::string> streams;
    std::vector<AssetEntry> entries;
    std::vector<uint32_t> slots;
    // The repeated 'sha256-A' shows that the header keeps duplicates, as the policy test expects.
    std::vector<HashEntry> global = {{HashKind::Script, "'sha256-A'"}, {HashKind::Script, "'sha256-A'"},
                                     {HashKind::Script, "'sha256-B'"}};
    // Hashes that belong to /index.html only.
    std::vector<HashEntry> index_own = {{HashKind::Script, "'sha256-PAGE'"}};
    std::vector<PageHashes> pages;
    AssetSet set;

    void add(const std::string& key, const std::string& stream) {
        keys.push_back(key);
        streams.push_back(stream);
        entries.push_back({keys.back(), reinterpret_cast<const unsigned char*>(streams.back().data()),
                           streams.back().size()});
    }

    // Passing false leaves out the entry page, for the test where a request fails.
    explicit Fixture(bool with_index = true) {
        // The \xff byte is invalid UTF-8; the first test checks that it gets replaced.
        if (with_index) add("/index.html", brotli("<!doctype html><p>entry \xff</p>"));
        add("/assets/index-Ab3_x-9Q.js", brotli("console.log('main');\n"));
        add("/assets/dup-11111111.js", brotli("x"));
        add("/assets/index-CP4kgWeQ.css", brotli("body{}"));
        add("/guide/index.html", brotli("<p>guide</p>"));
        add("/about.html", brotli("<p>about</p>"));
        // This stream is stored without compression, so it fails to decode.
        add("/broken.js", "definitely not brotli");
        // Placeholders that serve replaces with a fresh nonce.
        add("/nonce.html", brotli("<script nonce=\"__QUILLORY_SCRIPT_NONCE__\">1</script>"
                                  "<style nonce=\"__QUILLORY_STYLE_NONCE__\"></style>"));
        // Slots are computed from the complete entry list, so they are built only after the last
        // add.
        slots = build_slots(entries);
        pages.push_back({"/index.html", index_own});
        set = AssetSet{entries, slots, global, pages};
    }
};

uint64_t counter_nonce() {
    // Starts at 41, so the first nonce is 42. The counter is static and shared across tests, so
    // every call in the process returns a new number.
    static uint64_t n = 41;
    return ++n;
}

TEST(AppProtocol, PathsFindTheirAssetOrFallBack) {
    Fixture f;
    struct Case {
        const char* path;
        const char* body_prefix;
        bool csp;
    };
    const Case cases[] = {
        {"/", "<!doctype html>", true},
        {"", "<!doctype html>", true},
        {"/index", "<!doctype html>", true},  // first fallback: + ".html"
        {"/about", "<p>about", true},
        {"/guide", "<p>guide", true},          // second fallback: + "/index.html"
        {"/guide/", "<p>guide", true},
        {"/editor/chapter/3", "<!doctype html>", true},  // a front-end route
        {"/assets/index-Ab3_x-9Q.js", "console.log('main');\n", false},
        {"/assets/index-Ab3_x-9Q.js?v=2#top", "console.log('main');\n", false},
        {"/assets/index%2DAb3_x-9Q.js", "console.log('main');\n", false},
        {"/assets/%zz%", "<!doctype html>", true},  // a malformed escape stays as written
        {"/broken.js", "<!doctype html>", true},    // a stream that does not decode counts as absent
        {"/ASSETS/index-Ab3_x-9Q.js", "<!doctype html>", true},  // keys are case-sensitive
    };
    for (const Case& c : cases) {
        // Every case answers 200. Unknown routes, undecodable streams and wrongly cased keys fall
        // back to the entry page, which carries a policy header; served scripts carry none.
        const auto r = app_protocol::serve(f.set, kPolicy, c.path, counter_nonce);
        EXPECT_EQ(r.status, 200) << c.path;
        EXPECT_TRUE(r.body.starts_with(c.body_prefix)) << c.path << ": " << r.body;
        EXPECT_EQ(r.csp.has_value(), c.csp) << c.path;
    }
    const auto js = app_protocol::serve(f.set, kPolicy, "/assets/index-Ab3_x-9Q.js", counter_nonce);
    EXPECT_EQ(js.body, "console.log('main');\n");
    EXPECT_EQ(js.content_type, "text/javascript");
    EXPECT_EQ(app_protocol::serve(f.set, kPolicy, "/assets/index-CP4kgWeQ.css", counter_nonce).content_type, "text/css");
    // Invalid UTF-8 in a page is replaced, not passed on.
    EXPECT_NE(app_protocol::serve(f.set, kPolicy, "/", counter_nonce).body.find("\xef\xbf\xbd"), std::string::npos);
}

TEST(AppProtocol, PolicyHeaderOfTheEntryPage) {
    Fixture f;
    const auto r = app_protocol::serve(f.set, kPolicy, "/", counter_nonce);
    ASSERT_TRUE(r.csp);
    // The global hashes come in their listed order, then the page's own, all appended to
    // script-src with duplicates kept.
    EXPECT_EQ(*r.csp,
              "default-src 'self'; script-src 'self' asset: asset://localhost 'sha256-A' 'sha256-A' 'sha256-B' "
              "'sha256-PAGE'; style-src 'self' 'unsafe-inline'; connect-src ipc: ipc://localhost");
    // Another page gets the global hashes only.
    const auto about = app_protocol::serve(f.set, kPolicy, "/about", counter_nonce);
    EXPECT_EQ(about.csp->find("'sha256-PAGE'"), std::string::npos);
    EXPECT_NE(about.csp->find("'sha256-B'"), std::string::npos);
}

TEST(AppProtocol, NoncesAreFreshPerResponse) {
    Fixture f;
    const auto a = app_protocol::serve(f.set, kPolicy, "/nonce.html", counter_nonce);
    const auto b = app_protocol::serve(f.set, kPolicy, "/nonce.html", counter_nonce);
    // No placeholder survives in the served page.
    EXPECT_EQ(a.body.find("__QUILLORY"), std::string::npos);
    // Two responses for the same page differ because each draws its own nonce.
    EXPECT_NE(a.body, b.body);
    // The nonce in the page is the one in the header.
    const auto at = a.body.find("nonce=\"") + 7;
    const std::string number = a.body.substr(at, a.body.find('"', at) - at);
    EXPECT_NE(a.csp->find("style-src 'self' 'unsafe-inline'"), std::string::npos);
    // The page's nonce also appears in the header as a quoted nonce source.
    EXPECT_NE(a.csp->find("'nonce-" + number + "'"), std::string::npos);
}

TEST(AppProtocol, BuildPolicy) {
    struct Case {
        const char* policy;
        std::vector<HashEntry> hashes;
        std::vector<std::string> script_nonces;
        const char* expected;
    };
    // In the first case, the doubled space collapses and the trailing space is dropped.
    const Case cases[] = {
        // Unchanged without hashes and nonces.
        {"default-src 'self';  img-src data: ", {}, {}, "default-src 'self'; img-src data:"},
        // "'self'" added once when missing; a missing directive is created.
        {"script-src https:", {{HashKind::Script, "'sha256-X'"}}, {}, "script-src https: 'self' 'sha256-X'"},
        {"default-src 'self'", {{HashKind::Script, "'sha256-X'"}}, {}, "default-src 'self'; script-src 'self' 'sha256-X'"},
        // Nonces before hashes; style entries join style-src.
        {"script-src 'self'; style-src 'self'",
         {{HashKind::Script, "'sha256-X'"}, {HashKind::Style, "'sha256-S'"}},
         {"'nonce-7'"},
         "script-src 'self' 'nonce-7' 'sha256-X'; style-src 'self' 'sha256-S'"},
        // A later directive of the same name replaces an earlier one.
        {"img-src a; img-src b", {}, {}, "img-src b"},
    };
    for (const Case& c : cases) {
        // The third argument of build_csp is left empty in every case.
        EXPECT_EQ(app_protocol::build_csp(c.policy, c.script_nonces, {}, c.hashes), c.expected) << c.policy;
    }
}

TEST(AppProtocol, WithoutAnEntryPageTheRequestFails) {
    Fixture f(false);
    const auto r = app_protocol::serve(f.set, kPolicy, "/nowhere/x", counter_nonce);
    // With no entry page to fall back to, serve answers 500 and names the key without its leading
    // slash.
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, "asset not found: nowhere/x");
}

TEST(AppProtocol, LookupAndDecoding) {
    Fixture f;
    // find returns the address of the set's own entry.
    for (const auto& e : f.entries) EXPECT_EQ(find(f.set, e.key), &e) << e.key;
    EXPECT_EQ(find(f.set, "/missing"), nullptr);
    EXPECT_EQ(find(f.set, ""), nullptr);
    // An empty set finds nothing.
    EXPECT_EQ(find(AssetSet{}, "/index.html"), nullptr);
    // A stream cut short does not decode.
    const std::string whole = brotli(std::string(5000, 'q') + "end");
    // Only half the stream is fed in, and a truncated stream gives no value at all rather than
    // partial text.
    const AssetEntry cut{"/c", reinterpret_cast<const unsigned char*>(whole.data()), whole.size() / 2};
    EXPECT_FALSE(decompress(cut).has_value());
    const AssetEntry ok{"/c", reinterpret_cast<const unsigned char*>(whole.data()), whole.size()};
    EXPECT_EQ(decompress(ok), std::string(5000, 'q') + "end");
}

TEST(AppProtocol, PercentDecodeAndTypes) {
    const std::pair<const char*, std::string> decode[] = {
        {"a%20b", "a b"}, {"%2F%2f", "//"}, {"%", "%"}, {"%4", "%4"}, {"%zz", "%zz"}, {"%00", std::string(1, '\0')},
        {"%E4%BD%A0", "\xe4\xbd\xa0"}, {"%ff", "\xff"},
    };
    // Escapes that are too short or not hex stay as written. %00 gives a NUL byte, and %ff a raw
    // byte with no UTF-8 check.
    for (const auto& [in, out] : decode) EXPECT_EQ(app_protocol::percent_decode(in), out) << in;
    const std::pair<const char*, const char*> types[] = {
        {"/index.html", "text/html; charset=utf-8"}, {"/a.JS", "text/javascript"}, {"/f.woff2", "font/woff2"},
        {"/i.svg", "image/svg+xml"}, {"/noext", "application/octet-stream"},
    };
    // The extension match ignores case, as ".JS" shows, and a path without an extension gets
    // application/octet-stream.
    for (const auto& [path, type] : types) EXPECT_EQ(app_protocol::content_type_for(path), type) << path;
}

}  // namespace
