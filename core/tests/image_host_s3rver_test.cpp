// The S3 uploader against a real S3 server on loopback: s3rver parses the signed PUT's
// Authorization header, knows the access key, refuses a request time more than 15 minutes
// off and stores the object, which is then read back. (s3rver 3.7 does not recompute V4
// signatures; image_host_test checks ours byte for byte against botocore's signer.)
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <httplib.h>

#include "services/child_process/child_process.h"
#include "services/image_host/s3.h"
#include "services/image_host/naming.h"
#include "test_support.h"

namespace {

namespace cp = quillory_lib::services::child_process;
namespace fs = std::filesystem;
namespace ih = quillory_lib::services::image_host;
namespace mih = quillory_lib::models::image_host;
using quillory_test::read_file;
using quillory_test::TempDir;

// s3rver serving the bucket "bkt" from a temporary folder, on a port it picks.
class S3rver {
public:
    // Starts node with the s3rver script, the data folder and a port file, then waits until the
    // port file appears. It polls up to 600 times, 25 ms apart, so about 15 seconds, and throws if
    // the file never shows up.
    explicit S3rver(const fs::path& root) {
        // Three parent_path calls climb from this source file's folder to the folder above core,
        // where tests/peers holds the installed node packages.
        const fs::path peers = fs::path(__FILE__).parent_path().parent_path().parent_path() / "tests" / "peers";
        if (!fs::exists(peers / "node_modules" / "s3rver"))
            throw std::runtime_error("s3rver is not installed: run scripts/deps.sh");
        const fs::path port_file = root / "port";
        auto child = cp::Child::spawn(
            {.program = "node", .args = {(peers / "s3rver.cjs").string(), (root / "data").string(), port_file.string()}},
            cp::Stdin::Null);
        if (!child) throw std::runtime_error("node: " + child.error().text());
        // The spawned child is kept as a member, so the server process handle lives exactly as
        // long as this object.
        child_ = std::make_unique<cp::Child>(std::move(*child));
        for (int i = 0; i < 600 && !fs::exists(port_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (!fs::exists(port_file)) throw std::runtime_error("s3rver did not start");
        // The port file's text is read as a decimal port; std::stoi throws if it holds no number.
        port_ = std::stoi(read_file(port_file));
    }
    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

private:
    std::unique_ptr<cp::Child> child_;
    int port_ = 0;
};

mih::S3 config(const std::string& endpoint, std::optional<std::string> prefix = std::nullopt) {
    // Both the key id and the secret are "S3RVER", the pair the loopback server accepts; the
    // unknown-key test changes only the id to get a refusal.
    return mih::S3{"S3RVER", "S3RVER", "bkt", "us-east-1", endpoint, std::move(prefix), std::nullopt};
}

ih::types::UploadInput input_of(const std::string& bytes, const std::string& filename, const std::string& mime,
                                std::chrono::system_clock::time_point now) {
    // The object key comes from the same naming code the app uses, so it carries the date of now
    // and a hash of the bytes.
    return ih::naming::object_key_for_upload(std::vector<uint8_t>(bytes.begin(), bytes.end()), filename, mime, now);
}

// The object's path as a request path: every byte outside the unreserved set escaped.
std::string escaped(const std::string& path) {
    // Keeps letters, digits and - . _ ~ / and writes every other byte as % plus two upper-case hex
    // digits, high nibble first. A space (0x20) becomes %20, and each byte of a multibyte UTF-8
    // name is escaped on its own.
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : path) {
        if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~' || ch == '/') out += static_cast<char>(ch);
        else out += {'%', digits[ch >> 4], digits[ch & 15]};
    }
    return out;
}

// Gives "(success)" for a successful outcome, so a failed assertion never prints an empty message.
std::string error_text(const auto& outcome) { return outcome ? "(success)" : outcome.error().to_string(); }

TEST(ImageHostS3rver, SignedPutsAreAcceptedAndStored) {
    TempDir dir;
    S3rver server(dir.path());
    httplib::Client client("127.0.0.1", server.port());
    struct Case {
        std::optional<std::string> prefix;
        std::string filename;
        std::string mime;
        std::string key_start;
    };
    // key_start is what the stored key must begin with. The third prefix holds a space and
    // non-ASCII bytes, so both the signed PUT and the read-back GET must escape the path.
    const Case cases[] = {
        {std::nullopt, "cat.png", "image/png", ""},
        {"img/", "photo.JPEG", "image/jpeg", "img/"},
        // A prefix that needs escaping in the request path.
        {"\xE5\x9B\xBE x/", "a.gif", "image/gif", "\xE5\x9B\xBE x/"},
    };
    for (const auto& c : cases) {
        // The time is taken fresh for each case so that the signing time stays close to the
        // server's clock.
        const auto now = std::chrono::system_clock::now();
        const std::string bytes = "\x89PNG bytes of " + c.filename;
        const auto input = input_of(bytes, c.filename, c.mime, now);
        auto result = ih::s3::upload(input, config(server.endpoint(), c.prefix), now);
        ASSERT_TRUE(result) << c.filename << ": " << error_text(result);
        // The first 11 characters of the generated key are the "YYYY/MM/DD/" date, so the stored
        // key must be the prefix followed by that date.
        EXPECT_TRUE(result->remote_key && result->remote_key->starts_with(c.key_start + input.key.substr(0, 11)));
        // The returned URL is the endpoint, the bucket and the key, joined without escaping.
        EXPECT_EQ(result->url, server.endpoint() + "/bkt/" + result->remote_key.value_or(""));
        // The read-back path is escaped so the server is asked for the object under the same name
        // the signed PUT stored.
        const std::string path = escaped("/bkt/" + result->remote_key.value_or(""));
        auto got = client.Get(path);
        ASSERT_TRUE(got) << path;
        EXPECT_EQ(got->status, 200) << path << "\n" << got->body;
        EXPECT_EQ(got->body, bytes);
        // The stored object is served back with the Content-Type that the PUT sent.
        EXPECT_EQ(got->get_header_value("Content-Type"), c.mime);
    }
}

// Each refusal gets a category prefix taken from its status, while the server's own error code
// stays in the text.
TEST(ImageHostS3rver, RefusalsKeepTheServersWords) {
    TempDir dir;
    S3rver server(dir.path());
    const auto now = std::chrono::system_clock::now();
    const auto input = input_of("x", "a.png", "image/png", now);

    auto unknown_key = config(server.endpoint());
    // Only the access key id changes; the secret and everything else still match the server.
    unknown_key.access_key_id = "NOBODY";
    const std::string unknown = error_text(ih::s3::upload(input, unknown_key, now));
    EXPECT_TRUE(unknown.starts_with("Authentication rejected: ")) << unknown;
    EXPECT_NE(unknown.find("InvalidAccessKeyId"), std::string::npos) << unknown;

    // A clock an hour off is refused by the server, as S3 does.
    const auto late = now - std::chrono::hours(1);
    // Both the key's date and the signing time are an hour back, so the only thing the server can
    // object to is the request time.
    const std::string skewed = error_text(ih::s3::upload(input_of("x", "a.png", "image/png", late), config(server.endpoint()), late));
    EXPECT_TRUE(skewed.starts_with("Authentication rejected: ")) << skewed;
    EXPECT_NE(skewed.find("RequestTimeTooSkewed"), std::string::npos) << skewed;

    auto no_bucket = config(server.endpoint());
    // A bucket the server does not have is answered with 404, and the NoSuchBucket code is kept in
    // the message.
    no_bucket.bucket = "missing";
    const std::string missing = error_text(ih::s3::upload(input, no_bucket, now));
    EXPECT_TRUE(missing.starts_with("Host returned 404: ")) << missing;
    EXPECT_NE(missing.find("NoSuchBucket"), std::string::npos) << missing;
}

}  // namespace
