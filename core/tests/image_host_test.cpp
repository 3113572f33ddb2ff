// Image hosts: the settings section with its secrets in the credential store, the
// object key, the shared status rules, and each uploader against a loopback server
// that checks what the real host checks (method, path, headers, parts, signature).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "fake_server.h"
#include "invoke_by_name.h"
#include "services/base64.h"
#include "services/blake3.h"
#include "services/credential_store/credential_store.h"
#include "services/image_host/aliyun_oss.h"
#include "services/image_host/custom.h"
#include "services/image_host/exchange.h"
#include "services/image_host/imgur.h"
#include "services/image_host/naming.h"
#include "services/image_host/qiniu.h"
#include "services/image_host/s3.h"
#include "services/image_host/smms.h"
#include "services/portable.h"
#include "test_support.h"

namespace {

namespace cs = quillory_lib::services::credential_store;
namespace ih = quillory_lib::services::image_host;
namespace mih = quillory_lib::models::image_host;
using nlohmann::json;
using quillory_test::FakeServer;
using quillory_test::invoke_by_name;
using quillory_test::read_file;
using quillory_test::TempDir;
using quillory_test::write_file;
using std::chrono::system_clock;

// Builds a UTC time point from calendar fields through sys_days, so results do not depend on the
// local time zone. For example, at(2025, 3, 7) is midnight UTC on that day.
system_clock::time_point at(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
    using namespace std::chrono;
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

// The defaults (a.png, image/png, 1 May 2024) make two calls with the same bytes produce the same
// key; later tests rely on this to predict the key.
ih::types::UploadInput input_of(std::string bytes, std::string filename = "a.png", std::string mime = "image/png",
                                system_clock::time_point now = at(2024, 5, 1)) {
    return ih::naming::object_key_for_upload(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::move(filename),
                                             std::move(mime), now);
}

// Gives "(success)" for a successful outcome, so a failed assertion never prints an empty message.
std::string error_text(const auto& outcome) { return outcome ? "(success)" : outcome.error().to_string(); }

// ---- object key ---------------------------------------------------------------

TEST(ImageHostKey, NameRulesOnAFixedDay) {
    // The key layout checked below is 11 characters of "YYYY/MM/DD/", 8 hash digits at positions
    // 11 to 18, "-" at 19, and the cleaned filename from 20 on.
    const auto now = at(2025, 3, 7);
    struct Case {
        std::string filename;
        std::string tail;  // what follows the 8 hash digits and "-"
    };
    // Spaces, parentheses, backslashes and colons each become "_". The extension is lower-cased. A
    // name made only of non-ASCII letters, and an empty name, fall back to "image". A name that is
    // only an extension, or that ends in a dot, is kept as it is.
    const Case cases[] = {
        {"My Photo (1).PNG", "My_Photo__1_.png"},
        {"photo.JPG", "photo.jpg"},
        {"archive.tar.GZ", "archive.tar.gz"},
        {"README", "README"},
        {".png", ".png"},
        {"name.", "name."},
        {"\xE5\x9B\xBE\xE7\x89\x87.png", "image.png"},
        {"", "image"},
        {"C:\\pics\\a b.png", "C__pics_a_b.png"},
        {"x.\xC3\x89X", "x.\xC3\x89x"},  // the extension is lower-cased in ASCII only, never cleaned
    };
    // The same date is used for every case, so only the tail differs from one case to the next.
    for (const auto& c : cases) {
        const std::string key = ih::naming::object_key("img", c.filename, now);
        EXPECT_EQ(key.substr(0, 11), "2025/03/07/") << c.filename;
        EXPECT_EQ(key.substr(19, 1), "-") << c.filename;
        EXPECT_EQ(key.substr(20), c.tail) << c.filename;
    }
}

TEST(ImageHostKey, HashDateAndLength) {
    // Only the UTC date and the bytes shape the key: a time one second before midnight and one
    // just after the start of the same day give equal keys.
    const auto day = at(2025, 3, 7, 23, 59, 59);
    const std::string a = ih::naming::object_key("bytes", "a.png", day);
    EXPECT_EQ(a, ih::naming::object_key("bytes", "a.png", at(2025, 3, 7, 0, 0, 1)));  // same UTC day
    EXPECT_NE(a.substr(11, 8), ih::naming::object_key("bytes!", "a.png", day).substr(11, 8));
    // The 8 digits are the first 8 hex characters of the BLAKE3 hash of the bytes argument alone.
    EXPECT_EQ(a.substr(11, 8), quillory_lib::services::blake3::to_hex(quillory_lib::services::blake3::hash("bytes")).substr(0, 8));
    EXPECT_EQ(ih::naming::object_key("bytes", "a.png", at(2025, 3, 8)).substr(0, 11), "2025/03/08/");

    // Keys are capped at 200 characters. The date, hash and dash take 20, which leaves 180 for the
    // name; ".png" keeps its 4, so 176 of the 300 x's remain. The stem is cut and the extension is
    // kept.
    const std::string long_key = ih::naming::object_key("b", std::string(300, 'x') + ".png", day);
    EXPECT_EQ(long_key.size(), 200u);
    EXPECT_TRUE(long_key.ends_with(std::string(176, 'x') + ".png"));
}

// ---- settings -------------------------------------------------------------------

class ImageHostSettings : public ::testing::Test {
protected:
    // Sends the data root into the temporary folder with portable mode off, and installs an
    // in-memory credential store. This way settings.json and the secrets of each test are kept
    // apart from the real ones.
    void SetUp() override {
        quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = dir.path() / "data"});
        cs::install_credential_store(memory);
    }
    // Uninstalling the store keeps later tests from seeing this test's secrets.
    void TearDown() override { cs::install_credential_store(nullptr); }
    std::filesystem::path settings() const { return dir.path() / "data" / "settings.json"; }
    // Looks a secret up under section "image_hosts", the host id, 0 and the field name, and gives
    // nullopt when there is none.
    std::optional<std::string> stored(const char* id, const char* field) const {
        auto entries = memory->entries();
        auto it = entries.find(cs::CredentialKey{"image_hosts", id, 0, field});
        if (it == entries.end()) return std::nullopt;
        return it->second;
    }

    TempDir dir;
    std::shared_ptr<cs::MemoryCredentialStore> memory = std::make_shared<cs::MemoryCredentialStore>();
};

// One host per provider, each with its secret field where it has one. The custom host carries an
// unknown "note" that must be dropped. The active_host_id names no listed host and is still
// accepted and read back.
const json kHosts = {
    {"hosts",
     {{{"id", "q1"}, {"name", "Q"}, {"provider", "qiniu"}, {"access_key", "AK"}, {"secret_key", "QSECRET"}, {"bucket", "b"}, {"domain", "https://cdn"}},
      {{"id", "s1"}, {"name", "S3"}, {"provider", "s3"}, {"access_key_id", "AKID"}, {"secret_access_key", "S3SECRET"}, {"bucket", "b"}, {"region", "r"}},
      {{"id", "o1"}, {"name", "O"}, {"provider", "aliyun_oss"}, {"access_key_id", "id"}, {"access_key_secret", "OSSSECRET"}, {"bucket", "b"}, {"endpoint", "e"}},
      {{"id", "m1"}, {"name", "SM"}, {"provider", "smms"}, {"api_token", "SMSECRET"}},
      {{"id", "c1"}, {"name", "C"}, {"provider", "custom"}, {"post_url", "https://u"}, {"bearer", "BEARERSECRET"}, {"note", "dropped"}},
      {{"id", "i1"}, {"name", "I"}, {"provider", "imgur"}, {"client_id", "CID"}}}},
    {"active_host_id", "nobody"},
    {"auto_on_paste", true}};

TEST_F(ImageHostSettings, DefaultsThenSecretsLiveOnlyInTheStore) {
    // With no settings file the getter gives an empty host list and auto_on_paste false, with no
    // active_host_id key at all.
    auto [ok0, empty] = invoke_by_name("get_image_host_settings");
    ASSERT_TRUE(ok0);
    EXPECT_EQ(empty.dump(), R"({"hosts":[],"auto_on_paste":false})");

    // A successful save answers null.
    auto [ok, answer] = invoke_by_name("set_image_host_settings", {{"settings", kHosts}});
    ASSERT_TRUE(ok) << answer;
    EXPECT_TRUE(answer.is_null());
    const std::string file = read_file(settings());
    // None of the five secret values may appear anywhere in the written file.
    for (const char* secret : {"QSECRET", "S3SECRET", "OSSSECRET", "SMSECRET", "BEARERSECRET"})
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    EXPECT_EQ(file.find("dropped"), std::string::npos);
    EXPECT_EQ(stored("q1", "secret_key"), "QSECRET");
    EXPECT_EQ(stored("c1", "bearer"), "BEARERSECRET");

    // The getter fills the secrets back in from the store, so the round trip equals the input with
    // only the unknown note removed.
    auto [ok2, back] = invoke_by_name("get_image_host_settings");
    ASSERT_TRUE(ok2);
    json expected = kHosts;
    expected["hosts"][4].erase("note");
    EXPECT_EQ(json::parse(back.dump()), expected);
    // Each host comes back with its fields in a fixed order: id, name, provider, then the
    // provider's own fields.
    EXPECT_EQ(back["hosts"][0].dump(),
              R"({"id":"q1","name":"Q","provider":"qiniu","access_key":"AK","secret_key":"QSECRET","bucket":"b","domain":"https://cdn"})");

    // Removing a host removes its entries.
    json fewer = kHosts;
    // Drops the first host (q1); its secret must leave the store while the other hosts' secrets
    // stay.
    fewer["hosts"].erase(0);
    ASSERT_TRUE(invoke_by_name("set_image_host_settings", {{"settings", fewer}}).first);
    EXPECT_EQ(stored("q1", "secret_key"), std::nullopt);
    EXPECT_EQ(stored("s1", "secret_access_key"), "S3SECRET");
}

TEST_F(ImageHostSettings, ClearSecretInAnOldFileIsReadThenMoved) {
    // An older file keeps the sm.ms token in clear text next to another settings section.
    write_file(settings(), R"({"image_hosts":{"hosts":[{"id":"m1","name":"SM","provider":"smms","api_token":"OLDTOKEN"}]},"pandoc_path":"/x/pandoc"})");
    auto [ok, got] = invoke_by_name("get_image_host_settings");
    ASSERT_TRUE(ok);
    // A secret still stored in clear text in the file is read and returned.
    EXPECT_EQ(got["hosts"][0]["api_token"], "OLDTOKEN");
    // Saving what was read moves the token into the store and out of the file, while the
    // pandoc_path section stays untouched.
    ASSERT_TRUE(invoke_by_name("set_image_host_settings", {{"settings", json::parse(got.dump())}}).first);
    const std::string file = read_file(settings());
    EXPECT_EQ(file.find("OLDTOKEN"), std::string::npos);
    EXPECT_NE(file.find("/x/pandoc"), std::string::npos);  // other sections kept
    EXPECT_EQ(stored("m1", "api_token"), "OLDTOKEN");
}

TEST_F(ImageHostSettings, RefusalsLeaveTheFileAlone) {
    // The existing file is not valid JSON, so the save is refused and the unreadable content is
    // not overwritten.
    const std::string malformed = R"({"publish":{"channels":[{"id":"g" BROKEN)";
    write_file(settings(), malformed);
    auto [ok, err] = invoke_by_name("set_image_host_settings", {{"settings", {{"hosts", json::array()}}}});
    EXPECT_FALSE(ok);
    EXPECT_EQ(read_file(settings()), malformed);

    std::filesystem::remove(settings());
    // These are refused: a provider name written with different case ("S3"), a host with no name,
    // and an S3 host with no region.
    const json bad_cases[] = {
        {{"hosts", {{{"id", "x"}, {"name", "n"}, {"provider", "S3"}}}}},
        {{"hosts", {{{"id", "x"}, {"provider", "imgur"}, {"client_id", "c"}}}}},
        {{"hosts", {{{"id", "x"}, {"name", "n"}, {"provider", "s3"}, {"access_key_id", "a"}, {"secret_access_key", "s"}, {"bucket", "b"}}}}},
    };
    for (const auto& bad : bad_cases) {
        auto [bad_ok, message] = invoke_by_name("set_image_host_settings", {{"settings", bad}});
        EXPECT_FALSE(bad_ok) << bad;
        // A refused save creates no settings file.
        EXPECT_FALSE(std::filesystem::exists(settings()));
    }
    auto [s3_ok, s3_err] = invoke_by_name("set_image_host_settings", {{"settings", bad_cases[0]}});
    // The error for an unknown provider lists the accepted names, aliyun_oss among them.
    EXPECT_NE(s3_err.dump().find("aliyun_oss"), std::string::npos) << s3_err;
}

// With the keyring unreachable a save that holds a secret fails with the store's words and
// writes nothing; the settings file keeps no secret in the clear meanwhile.
TEST_F(ImageHostSettings, UnreachableCredentialStoreRefusesTheSave) {
    // A first save while the store still works gives a baseline file to compare against.
    ASSERT_TRUE(invoke_by_name("set_image_host_settings", {{"settings", kHosts}}).first);
    const std::string before = read_file(settings());
    // From here on every call to the memory store fails with this text.
    memory->fail_with("no Secret Service on the bus");

    json changed = kHosts;
    changed["hosts"][4]["bearer"] = "NEWBEARER";
    auto [ok, err] = invoke_by_name("set_image_host_settings", {{"settings", changed}});
    EXPECT_FALSE(ok);
    // The store's own words are passed on after the "Credential store error: " prefix.
    EXPECT_EQ(err.get<std::string>(), "Credential store error: no Secret Service on the bus");
    EXPECT_EQ(read_file(settings()), before);
    EXPECT_EQ(read_file(settings()).find("NEWBEARER"), std::string::npos);

    // A section without secrets still saves.
    json plain = {{"hosts", {{{"id", "i1"}, {"name", "I"}, {"provider", "imgur"}, {"client_id", "CID"}}}}, {"auto_on_paste", false}};
    // The file is removed first, so this success is a fresh write that needed no store call.
    std::filesystem::remove(settings());
    auto [plain_ok, plain_err] = invoke_by_name("set_image_host_settings", {{"settings", plain}});
    EXPECT_TRUE(plain_ok) << plain_err;

    // With the store working again, the old bearer is still there; the failed save removed nothing
    // from it.
    memory->fail_with(std::nullopt);
    EXPECT_EQ(stored("c1", "bearer"), "BEARERSECRET");
}

// ---- read_image_bytes -----------------------------------------------------------

TEST(ImageHostRead, BytesMissingAndFolder) {
    // Through the command layer the bytes come back as a JSON array of numbers from 0 to 255, and
    // an empty file as [].
    TempDir dir;
    write_file(dir / "a.bin", std::string("\x00\xff\x10", 3));
    write_file(dir / "empty", "");
    auto [ok, bytes] = invoke_by_name("read_image_bytes", {{"path", (dir / "a.bin").string()}});
    ASSERT_TRUE(ok) << bytes;
    EXPECT_EQ(bytes.dump(), "[0,255,16]");
    EXPECT_EQ(invoke_by_name("read_image_bytes", {{"path", (dir / "empty").string()}}).second.dump(), "[]");
    auto [missing_ok, missing] = invoke_by_name("read_image_bytes", {{"path", (dir / "nope.png").string()}});
    EXPECT_FALSE(missing_ok);
    // Failures come back as a plain JSON string holding the error text.
    EXPECT_EQ(missing, "File not found: " + (dir / "nope.png").string());
    auto [dir_ok, folder] = invoke_by_name("read_image_bytes", {{"path", dir.path().string()}});
    EXPECT_FALSE(dir_ok);
    EXPECT_TRUE(folder.get<std::string>().starts_with("IO error: ")) << folder;
}

// ---- shared status rules (through the custom uploader) ---------------------------

TEST(ImageHostStatus, EveryAnswerJudgedAlike) {
    struct Case {
        int status;
        std::string body;
        std::string expected;
    };
    // Statuses 401 and 403 both read "Authentication rejected", 429 reads "Quota exceeded", and
    // any other non-2xx reads "Host returned N", each followed by the full body. A 200 answer with
    // bad JSON, or with JSON that has no url, is "Unexpected response".
    const Case cases[] = {
        {401, "no", "Authentication rejected: no"},
        {403, "<Error/>", "Authentication rejected: <Error/>"},
        {429, "", "Quota exceeded: "},
        {404, "gone", "Host returned 404: gone"},
        {500, "boom " + std::string(2000, 'x'), "Host returned 500: boom " + std::string(2000, 'x')},  // never shortened
        {200, "<html>", ""},  // json error
        {200, "[1]", "Unexpected response: no `url` or `data.url` in response"},
        {200, R"({"other":1})", "Unexpected response: no `url` or `data.url` in response"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.reply("POST", "/up", c.status, c.body);
        auto result = ih::custom::upload(input_of("img"), mih::Custom{server.url("/up"), std::nullopt});
        // An empty expected text stands for a JSON parse failure whose detail comes from the
        // parser, so only its prefix is checked.
        if (c.expected.empty()) {
            EXPECT_TRUE(error_text(result).starts_with("Unexpected response: json: ")) << error_text(result);
        } else {
            EXPECT_EQ(error_text(result), c.expected) << c.status;
        }
    }
}

// A host that takes the request and never answers in time ends the call at the client's
// total time-out as a network error, once: nothing is sent again.
TEST(ImageHostStatus, TimeOutIsANetworkErrorWithoutRetry) {
    // The raw server answers only after 2.5 s, well past the 1 s limit passed to send below.
    quillory_test::RawServer server([](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return std::string("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"url\":\"u\"}");
    });
    const auto started = std::chrono::steady_clock::now();
    auto answer = ih::exchange::send(std::chrono::seconds(1), {.method = "POST", .url = server.url("/up"), .body = std::string("x")});
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().to_string(), "Network error: error sending request for url (" + server.url("/up") + ")");
    // At least 900 ms must pass, so the call waited for about the time-out instead of failing at
    // once.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    // Long enough for a second request to be taken and recorded.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // Exactly one request arrived, so the time-out did not lead to a second attempt.
    EXPECT_EQ(server.requests().size(), 1u);
}

// A line break in a value that becomes a header (Imgur's client id, a bearer token) could
// start a header of its own: the request is refused before anything leaves the machine.
TEST(ImageHostStatus, LineBreakInAHeaderValueSendsNothing) {
    FakeServer server;
    // Both endpoints would answer with success, so any failure below comes from the local check on
    // header values.
    server.reply("POST", "/3/image", 200, R"({"data":{"link":"https://i.example/a.png"}})");
    server.reply("POST", "/up", 200, R"({"url":"https://c.example/a.png"})");
    // A line feed followed by an extra header, a trailing CR LF, and a leading CR.
    const std::string breaks[] = {"CID\nX-Injected: 1", "CID\r\n", "\rCID"};
    for (const auto& value : breaks) {
        const std::string imgur = error_text(ih::imgur::upload(input_of("x"), mih::Imgur{value}, server.url()));
        EXPECT_TRUE(imgur.starts_with("Network error: ")) << imgur;
        const std::string custom = error_text(ih::custom::upload(input_of("x"), mih::Custom{server.url("/up"), value}));
        EXPECT_TRUE(custom.starts_with("Network error: ")) << custom;
    }
    // No request reached the server for any of the values.
    EXPECT_TRUE(server.requests().empty());
}

// ---- custom endpoint ----------------------------------------------------------------

TEST(ImageHostCustom, RequestAndAnswers) {
    FakeServer server;
    // A 201 counts as success. The top-level url here is a number, so the string under data.url is
    // used instead.
    server.reply("POST", "/up", 201, R"({"url":7,"data":{"url":"https://cdn/n.png"}})");
    auto nested = ih::custom::upload(input_of("IMG", "pasted.png"), mih::Custom{server.url("/up"), "t o k"});
    ASSERT_TRUE(nested) << error_text(nested);
    EXPECT_EQ(*nested, (ih::types::UploadResult{"https://cdn/n.png", std::nullopt}));
    const auto req = server.requests().at(0);
    EXPECT_EQ(req.method, "POST");
    // The bearer value, spaces and all, is sent after "Bearer ".
    EXPECT_EQ(req.header("Authorization"), "Bearer t o k");
    // The image goes as one multipart part named file, with the original filename and MIME type.
    ASSERT_EQ(req.parts.size(), 1u);
    EXPECT_EQ(req.parts[0].name, "file");
    EXPECT_EQ(req.parts[0].filename, "pasted.png");
    EXPECT_EQ(req.parts[0].content_type, "image/png");
    EXPECT_EQ(req.parts[0].content, "IMG");

    server.reply("POST", "/up", 200, R"({"url":"top","data":{"url":"nested"}})");
    // A string url at the top level wins over data.url. An empty bearer sends no Authorization
    // header at all.
    EXPECT_EQ(ih::custom::upload(input_of("x"), mih::Custom{server.url("/up"), ""})->url, "top");
    EXPECT_EQ(server.requests().at(1).header_count("Authorization"), 0u);

    // The config's kind is checked before anything else.
    EXPECT_EQ(error_text(ih::custom::upload(input_of("x"), mih::Imgur{"c"})), "Bad config: not a Custom config");
    EXPECT_EQ(error_text(ih::custom::upload(input_of("x"), mih::Custom{"", std::nullopt})), "Bad config: custom post_url is empty");
    // A MIME type with no subtype is refused before any request is made.
    EXPECT_TRUE(error_text(ih::custom::upload(input_of("x", "a.png", "image"), mih::Custom{server.url("/up"), std::nullopt}))
                    .starts_with("Bad config: bad mime: "));
    // A post_url of a single space passes the empty check and then fails as a network error.
    EXPECT_TRUE(error_text(ih::custom::upload(input_of("x"), mih::Custom{" ", std::nullopt})).starts_with("Network error: "));
    // Only the two successful uploads reached the server; every refusal above sent nothing to it.
    EXPECT_EQ(server.request_count(), 2u);
}

// ---- SM.MS ---------------------------------------------------------------------------

TEST(ImageHostSmms, RequestLimitAndAnswerShapes) {
    FakeServer server;
    server.reply("POST", "/api/v2/upload", 200, R"({"success":true,"data":{"url":"https://s.ee/a.png"}})");
    // Exactly kMaxBytes is accepted. The token goes bare into Authorization, and the part is named
    // smfile.
    auto ok = ih::smms::upload(input_of(std::string(ih::smms::kMaxBytes, 'x'), "big.png"), mih::Smms{"T K"}, server.url());
    ASSERT_TRUE(ok) << error_text(ok);
    EXPECT_EQ(ok->url, "https://s.ee/a.png");
    const auto req = server.requests().at(0);
    EXPECT_EQ(req.header("Authorization"), "T K");
    ASSERT_EQ(req.parts.size(), 1u);
    EXPECT_EQ(req.parts[0].name, "smfile");
    EXPECT_EQ(req.parts[0].content.size(), ih::smms::kMaxBytes);

    // The limit is 5242880 bytes (5 MiB); one byte more is refused before sending, and both sizes
    // are named in the message.
    EXPECT_EQ(error_text(ih::smms::upload(input_of(std::string(ih::smms::kMaxBytes + 1, 'x')), mih::Smms{}, server.url())),
              "File too large: 5242881 bytes (limit: 5242880 bytes)");
    EXPECT_EQ(error_text(ih::smms::upload(input_of("x"), mih::Imgur{"c"}, server.url())), "Bad config: not an sm.ms config");
    EXPECT_TRUE(error_text(ih::smms::upload(input_of("x"), mih::Smms{"a\nb"}, server.url())).starts_with("Network error: "));
    // Neither the too-large file nor the token with a line break reached the server.
    EXPECT_EQ(server.request_count(), 1u);

    struct Case {
        int status;
        std::string body;
        std::string expected;  // the URL, or the error text
    };
    // An image_repeated answer that carries "images" is taken as success with that URL; without
    // it, the code and message are reported. A "success" of "true" as a string does not count as
    // true. A numeric code reads as "unknown". An empty data.url is returned as an empty URL.
    const Case cases[] = {
        {200, R"({"success":false,"code":"image_repeated","message":"dup","images":"https://s.ee/old.png"})", "https://s.ee/old.png"},
        {200, R"({"success":false,"code":"image_repeated","message":"dup"})", "Host returned 200: image_repeated: dup"},
        {201, R"({"success":false})", "Host returned 200: unknown: (no message)"},
        {200, R"({"success":"true","code":5,"message":"m"})", "Host returned 200: unknown: m"},
        {200, R"({"success":true})", "Unexpected response: no data.url"},
        {200, R"({"success":true,"data":{"url":""}})", ""},
    };
    for (const auto& c : cases) {
        server.reply("POST", "/api/v2/upload", c.status, c.body);
        auto result = ih::smms::upload(input_of("x"), mih::Smms{}, server.url());
        EXPECT_EQ(result ? result->url : error_text(result), c.expected) << c.body;
        // sm.ms results never carry a remote key.
        if (result) {
            EXPECT_EQ(result->remote_key, std::nullopt);
        }
    }
    // Smms{} holds no token, so no Authorization header is sent.
    EXPECT_EQ(server.requests().back().header_count("Authorization"), 0u);
}

// ---- Imgur ---------------------------------------------------------------------------

TEST(ImageHostImgur, RequestLimitAndLink) {
    FakeServer server;
    // A false "success" is ignored when data.link is present.
    server.reply("POST", "/3/image", 200, R"({"success":false,"data":{"link":"https://i.imgur.com/a.png"}})");
    auto ok = ih::imgur::upload(input_of(std::string(ih::imgur::kMaxBytes, 'x')), mih::Imgur{"CID"}, server.url());
    ASSERT_TRUE(ok) << error_text(ok);
    EXPECT_EQ(ok->url, "https://i.imgur.com/a.png");
    const auto req = server.requests().at(0);
    // The client id is sent after "Client-ID ".
    EXPECT_EQ(req.header("Authorization"), "Client-ID CID");
    ASSERT_EQ(req.parts.size(), 1u);
    EXPECT_EQ(req.parts[0].name, "image");

    // The client id is checked before the size.
    EXPECT_EQ(error_text(ih::imgur::upload(input_of(std::string(ih::imgur::kMaxBytes + 1, 'x')), mih::Imgur{""}, server.url())),
              "Bad config: imgur client_id is empty");
    // A client id of one space is not empty, so the size check runs next: the limit is 10485760
    // bytes (10 MiB), and one byte more is refused.
    EXPECT_EQ(error_text(ih::imgur::upload(input_of(std::string(ih::imgur::kMaxBytes + 1, 'x')), mih::Imgur{" "}, server.url())),
              "File too large: 10485761 bytes (limit: 10485760 bytes)");
    EXPECT_EQ(error_text(ih::imgur::upload(input_of("x"), mih::Smms{}, server.url())), "Bad config: not an imgur config");
    // A null data.link counts as missing.
    server.reply("POST", "/3/image", 200, R"({"data":{"link":null}})");
    EXPECT_EQ(error_text(ih::imgur::upload(input_of("x"), mih::Imgur{"c"}, server.url())), "Unexpected response: no data.link");
}

// ---- S3 ------------------------------------------------------------------------------

mih::S3 s3_config(std::optional<std::string> endpoint) {
    // Fixed credentials, bucket and region, with no path prefix or custom domain unless a test
    // sets them.
    return mih::S3{"AKID", "SECRET", "bkt", "us-east-1", std::move(endpoint), std::nullopt, std::nullopt};
}

// botocore's signer with the same clock, as the reference for the whole signature.
json reference_signature(const std::string& url, const std::string& mime, const std::string& body, const mih::S3& c,
                         const std::string& timestamp) {
    // Writes the inputs to a JSON file and runs the Python reference script with that file on its
    // stdin. The body travels as hex so that any bytes survive the JSON. The result is the
    // script's stdout parsed, holding canonical_request, string_to_sign and authorization.
    TempDir dir;
    const json args = {{"url", url},           {"content_type", mime},          {"body_hex", ih::exchange::hex(body)},
                       {"access_key", c.access_key_id}, {"secret_key", c.secret_access_key}, {"region", c.region},
                       {"timestamp", timestamp}};
    write_file(dir / "args.json", args.dump());
    const auto script = std::filesystem::path(__FILE__).parent_path() / "reference" / "s3_sigv4_reference.py";
    auto run = quillory_test::run_process({"/bin/sh", "-c", "python3 '" + script.string() + "' < '" + (dir / "args.json").string() + "'"});
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
}

TEST(ImageHostS3, SignatureMatchesTheReferenceSigner) {
    // This clock reading is the one the reference receives as the timestamp 20240501T120000Z.
    const auto now = at(2024, 5, 1, 12, 0, 0);
    struct Case {
        std::optional<std::string> endpoint;
        std::optional<std::string> prefix;
        std::string filename;
        std::string host;
        std::string path_start;
    };
    // Trailing slashes on the endpoint are dropped, as is the default port 443 for https. Slashes
    // around the prefix are trimmed. An endpoint path such as /base goes before the bucket. The
    // prefix is percent-encoded (a space becomes %20). No endpoint means
    // s3.<region>.amazonaws.com.
    const Case cases[] = {
        {"http://127.0.0.1:9000/", std::nullopt, "a.png", "127.0.0.1:9000", "/bkt/2024/05/01/"},
        {"https://minio.example:443//", "/img/", "b.png", "minio.example", "/bkt/img/2024/05/01/"},
        {"http://h.example:9000/base", "\xE5\x9B\xBE x", "c.jpeg", "h.example:9000", "/base/bkt/%E5%9B%BE%20x/2024/05/01/"},
        {std::nullopt, std::nullopt, "d.png", "s3.us-east-1.amazonaws.com", "/bkt/2024/05/01/"},
    };
    for (const auto& c : cases) {
        auto config = s3_config(c.endpoint);
        config.path_prefix = c.prefix;
        const auto input = input_of("image bytes", c.filename, "image/png", now);
        auto signed_request = ih::s3::sign(input, config, now);
        ASSERT_TRUE(signed_request) << error_text(signed_request);
        EXPECT_EQ(signed_request->host, c.host);
        // The reference signs the very URL that sign produced, so any difference can only come
        // from the canonical request, the string to sign or the header.
        const auto ref = reference_signature(signed_request->url, "image/png", "image bytes", config, "20240501T120000Z");
        EXPECT_EQ(signed_request->canonical_request, ref["canonical_request"].get<std::string>()) << signed_request->url;
        EXPECT_EQ(signed_request->string_to_sign, ref["string_to_sign"].get<std::string>());
        EXPECT_EQ(signed_request->authorization, ref["authorization"].get<std::string>());
        // The path line follows the method line, hence the newline before the expected path start.
        EXPECT_NE(signed_request->canonical_request.find("\n" + c.path_start), std::string::npos) << signed_request->canonical_request;
    }
}

TEST(ImageHostS3, EndpointPrefixAndPublicUrlTable) {
    const auto now = at(2024, 5, 1);
    // The key depends only on the bytes and the date, so it can be computed once for every case.
    const std::string key = input_of("x", "a.png", "image/png", now).key;
    struct Case {
        std::optional<std::string> endpoint;
        std::optional<std::string> prefix;
        std::optional<std::string> domain;
        std::string expected;  // public URL, or the error text
        std::string remote_key;
    };
    // With no endpoint the public URL is the AWS host. An endpoint's path (/base/) is left out of
    // the public URL. A custom domain with its trailing slashes trimmed replaces both host and
    // bucket. A "/" prefix gives a key that starts with "/", and an empty domain leaves only "/"
    // and the key. A value without a scheme either has no base or, as "minio.local:9000", parses
    // with no host.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "https://s3.us-east-1.amazonaws.com/bkt/" + key, key},
        {"http://h:9000/base/", "/w/", std::nullopt, "http://h:9000/bkt/w/" + key, "w/" + key},
        {"https://h:443", "", "https://cdn.example//", "https://cdn.example/" + key, key},
        {"https://h", "/", "", "//" + key, "/" + key},
        {"", std::nullopt, std::nullopt, "Bad config: bad endpoint: relative URL without a base", ""},
        {"localhost", std::nullopt, std::nullopt, "Bad config: bad endpoint: relative URL without a base", ""},
        {"127.0.0.1:9000", std::nullopt, std::nullopt, "Bad config: bad endpoint: relative URL without a base", ""},
        {"minio.local:9000", std::nullopt, std::nullopt, "Bad config: endpoint has no host", ""},
    };
    for (const auto& c : cases) {
        auto config = s3_config(c.endpoint);
        config.path_prefix = c.prefix;
        config.custom_domain = c.domain;
        auto signed_request = ih::s3::sign(input_of("x", "a.png", "image/png", now), config, now);
        EXPECT_EQ(signed_request ? signed_request->public_url : error_text(signed_request), c.expected) << c.endpoint.value_or("-");
        if (signed_request) {
            EXPECT_EQ(signed_request->object_key, c.remote_key);
        }
    }
    EXPECT_EQ(error_text(ih::s3::sign(input_of("x"), mih::Imgur{"c"}, now)), "Bad config: not an S3 config");
    auto no_region = s3_config(std::nullopt);
    // An empty region counts as a missing required field.
    no_region.region = "";
    EXPECT_EQ(error_text(ih::s3::sign(input_of("x"), no_region, now)), "Bad config: S3 config missing required field");
}

TEST(ImageHostS3, PutReachesTheServerWithTheSignedHeaders) {
    FakeServer server;
    // The default date of input_of matches the date of now below, so this is the same key the
    // upload will use.
    server.on("PUT", "/bkt/" + input_of("IMG").key, [](const auto&, httplib::Response& res) { res.status = 204; });
    const auto now = at(2024, 5, 1, 8);
    auto result = ih::s3::upload(input_of("IMG", "a.png", "image/png", now), s3_config(server.url()), now);
    ASSERT_TRUE(result) << error_text(result);
    EXPECT_EQ(result->remote_key, input_of("IMG").key);
    const auto req = server.requests().at(0);
    EXPECT_EQ(req.body, "IMG");
    // The Host header keeps the port because it is not a default one.
    EXPECT_EQ(req.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(req.header("x-amz-date"), "20240501T080000Z");
    // The payload hash header is the hex SHA-256 of the body.
    EXPECT_EQ(req.header("x-amz-content-sha256"), ih::exchange::hex(ih::exchange::sha256("IMG")));
    // The credential scope is the key id, then the date, the region, s3 and aws4_request.
    EXPECT_TRUE(req.header("Authorization")->starts_with("AWS4-HMAC-SHA256 Credential=AKID/20240501/us-east-1/s3/aws4_request, "));

    // This replaces the handler; the 403 body is kept whole in the error text.
    server.on("PUT", "/bkt/" + input_of("IMG").key, [](const auto&, httplib::Response& res) {
        res.status = 403;
        res.set_content("<Error>SignatureDoesNotMatch</Error>", "application/xml");
    });
    EXPECT_EQ(error_text(ih::s3::upload(input_of("IMG", "a.png", "image/png", now), s3_config(server.url()), now)),
              "Authentication rejected: <Error>SignatureDoesNotMatch</Error>");
}

// ---- Aliyun OSS ------------------------------------------------------------------------

TEST(ImageHostOss, SignedPutCheckedByTheFake) {
    const auto now = at(2024, 5, 1, 9, 3, 7);  // a Wednesday
    // The endpoint gets the bucket in front of its host name, as the URL check below shows.
    const mih::AliyunOss config{"ID", "OSSKEY", "bkt", "https://oss-cn-hangzhou.aliyuncs.com", std::nullopt};
    const auto input = input_of("IMG", "a.png", "image/png", now);
    auto signed_request = ih::aliyun_oss::sign(input, config, now);
    ASSERT_TRUE(signed_request);
    EXPECT_EQ(signed_request->url, "https://bkt.oss-cn-hangzhou.aliyuncs.com/" + input.key);
    EXPECT_EQ(signed_request->date, "Wed, 01 May 2024 09:03:07 GMT");
    // The string to sign is the method, an empty Content-MD5 line, the content type, the date, and
    // /bucket/key.
    EXPECT_EQ(signed_request->string_to_sign, "PUT\n\nimage/png\nWed, 01 May 2024 09:03:07 GMT\n/bkt/" + input.key);

    FakeServer server;
    // The fake recomputes the signature from the headers it received. It refuses the request if
    // the signature differs, if a Content-MD5 header is sent, or if the body changed.
    server.on("PUT", "/" + input.key, [&](const quillory_test::RecordedRequest& req, httplib::Response& res) {
        const std::string to_sign = "PUT\n\n" + req.header("Content-Type").value_or("") + "\n" + req.header("Date").value_or("") +
                                    "\n/bkt/" + input.key;
        const std::string expected = "OSS ID:" + quillory_lib::services::base64::encode(ih::exchange::hmac_sha1("OSSKEY", to_sign));
        const bool good = req.header("Authorization") == expected && req.header_count("Content-MD5") == 0 && req.body == "IMG";
        res.status = good ? 200 : 403;
        res.set_content(good ? "" : "<Error>SignatureDoesNotMatch</Error>", "application/xml");
    });
    // The PUT goes to the loopback URL, while the result keeps the signed public URL and the key.
    auto result = ih::aliyun_oss::upload(input, config, now, server.url("/" + input.key));
    ASSERT_TRUE(result) << error_text(result);
    EXPECT_EQ(*result, (ih::types::UploadResult{signed_request->url, input.key}));
    const auto sig = server.requests().at(0).header("Authorization")->substr(7);
    // After the 7 characters of "OSS ID:" comes the signature: 20 HMAC-SHA1 bytes in base64 make
    // 28 characters ending in one "=".
    EXPECT_EQ(sig.size(), 28u);
    EXPECT_EQ(sig.back(), '=');

    struct Case {
        std::string endpoint;
        std::optional<std::string> domain;
        std::string url;
    };
    // An endpoint with no scheme gets https. A custom domain loses its trailing slashes. An empty
    // custom domain leaves only "/" and the key.
    const Case cases[] = {
        {"e.com", std::nullopt, "https://bkt.e.com/" + input.key},
        {"http://e.com", "https://cdn.x//", "https://cdn.x/" + input.key},
        {"https://http://e.com/", "", "/" + input.key},
    };
    for (const auto& c : cases) {
        auto s = ih::aliyun_oss::sign(input, mih::AliyunOss{"ID", "K", "bkt", c.endpoint, c.domain}, now);
        EXPECT_EQ(s->public_url, c.url) << c.endpoint;
    }
    // A trailing slash on the endpoint is kept, so the request URL has two slashes before the key.
    EXPECT_EQ(ih::aliyun_oss::sign(input, mih::AliyunOss{"ID", "K", "bkt", "e.com/", std::nullopt}, now)->url,
              "https://bkt.e.com//" + input.key);
    EXPECT_EQ(error_text(ih::aliyun_oss::sign(input, mih::AliyunOss{"ID", "K", "bkt", "", std::nullopt}, now)),
              "Bad config: Aliyun OSS config missing required field");
    EXPECT_EQ(error_text(ih::aliyun_oss::sign(input, s3_config(std::nullopt), now)), "Bad config: not an Aliyun OSS config");
}

// ---- Qiniu --------------------------------------------------------------------------------

std::string b64url_decode(std::string text) {
    // Maps the URL-safe alphabet back to + and / and pads to a multiple of 4. It returns an empty
    // string when the text does not decode.
    for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (text.size() % 4) text += '=';
    return quillory_lib::services::base64::decode_strict(text).value_or("");
}

TEST(ImageHostQiniu, TokenFormAndAnswers) {
    const auto now = at(2024, 5, 1, 10);
    // t is the Unix time of now in seconds; the policy's deadline must be exactly one hour later.
    const auto t = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const mih::Qiniu config{"AK", "SK", "b1", "https://cdn.example//"};
    const auto input = input_of("IMG", "cover.png", "image/png", now);

    FakeServer server;
    // The fake accepts only the parts key, token and file, in that order, with no Authorization
    // header. The token must be "AK:sign:policy" with exactly two colons. sign must be the
    // unpadded URL-safe HMAC-SHA1 of the encoded policy under SK, and the scope must be "b1:" plus
    // the key part.
    server.on("POST", "/", [&](const quillory_test::RecordedRequest& req, httplib::Response& res) {
        bool good = req.parts.size() == 3 && req.parts[0].name == "key" && req.parts[1].name == "token" &&
                    req.parts[2].name == "file" && req.header_count("Authorization") == 0;
        if (good) {
            const std::string token = req.parts[1].content;
            const auto c1 = token.find(':'), c2 = token.find(':', c1 + 1);
            const std::string sign = token.substr(c1 + 1, c2 - c1 - 1), encoded = token.substr(c2 + 1);
            const json policy = json::parse(b64url_decode(encoded));
            good = token.substr(0, c1) == "AK" && token.find(':', c2 + 1) == std::string::npos &&
                   sign == ih::exchange::base64_url_nopad(ih::exchange::hmac_sha1("SK", encoded)) &&
                   policy["scope"] == "b1:" + req.parts[0].content && policy["deadline"] == t + 3600 &&
                   req.parts[2].filename == "cover.png" && req.parts[2].content_type == "image/png" && req.parts[2].content == "IMG";
        }
        res.status = good ? 200 : 401;
        res.set_content(good ? R"({"key":"returned/k.png","hash":"x"})" : "bad token", "application/json");
    });
    auto result = ih::qiniu::upload(input, config, now, server.url());
    ASSERT_TRUE(result) << error_text(result);
    // The URL uses the key the server returned, not the one sent, after the domain with its
    // trailing slashes trimmed.
    EXPECT_EQ(*result, (ih::types::UploadResult{"https://cdn.example/returned/k.png", "returned/k.png"}));

    auto token = ih::qiniu::upload_token(config, "2024/05/01/ab12cd34-cover.png", now);
    // The policy is compact JSON with deadline before scope.
    EXPECT_EQ(token->policy, R"({"deadline":)" + std::to_string(t + 3600) + R"(,"scope":"b1:2024/05/01/ab12cd34-cover.png"})");
    // Skipping "AK:" leaves the signature first. 20 HMAC-SHA1 bytes in unpadded URL-safe base64
    // take 27 characters, so the next colon is at 27, and no "=", "+" or "/" appears.
    const auto parts = token->token.substr(3);
    EXPECT_EQ(parts.find(':'), 27u);
    EXPECT_EQ(parts.find_first_of("=+/"), std::string::npos);

    struct Case {
        std::string body;
        std::string expected;
    };
    // A missing key and a key that is not a string are both refused.
    const Case cases[] = {
        {R"({"hash":"x"})", "Unexpected response: no `key` in response"},
        {R"({"key":5})", "Unexpected response: no `key` in response"},
    };
    for (const auto& c : cases) {
        server.reply("POST", "/", 200, c.body);
        EXPECT_EQ(error_text(ih::qiniu::upload(input, config, now, server.url())), c.expected);
    }
    server.reply("POST", "/", 200, "<html>");
    EXPECT_TRUE(error_text(ih::qiniu::upload(input, config, now, server.url())).starts_with("Unexpected response: json: "));
    server.reply("POST", "/", 200, R"({"key":"k"})");
    // A domain without a scheme is used as it is: "cdn.x/" loses its slash and "/k" follows.
    EXPECT_EQ(ih::qiniu::upload(input, mih::Qiniu{"AK", "SK", "b1", "cdn.x/"}, now, server.url())->url, "cdn.x/k");
    // Every config with an empty field, and a config of the wrong kind, must be refused without
    // sending a request.
    const size_t sent = server.request_count();
    for (auto empty : {mih::Qiniu{"", "s", "b", "d"}, mih::Qiniu{"a", "", "b", "d"}, mih::Qiniu{"a", "s", "", "d"}, mih::Qiniu{"a", "s", "b", ""}})
        EXPECT_EQ(error_text(ih::qiniu::upload(input, empty, now, server.url())),
                  "Bad config: Qiniu config has empty access_key / secret_key / bucket / domain");
    EXPECT_EQ(error_text(ih::qiniu::upload(input, s3_config(std::nullopt), now, server.url())), "Bad config: not a Qiniu config");
    EXPECT_EQ(server.request_count(), sent);
}

}  // namespace
