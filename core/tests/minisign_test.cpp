// Signature checks against real minisign signatures made by the test with a throwaway key.
#include <gtest/gtest.h>

#include "services/minisign.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace quillory_lib::services;
using quillory_test::read_file;
using quillory_test::run_process;
using quillory_test::TempDir;
using quillory_test::write_file;

namespace {

struct KeyPair {
    fs::path pub, sec;
};

// Creates a password-less key pair with the minisign tool, writing name.pub and name.key into the
// folder. A failed run is recorded as a test failure, and the paths are returned anyway.
KeyPair make_key(const TempDir& dir, const std::string& name) {
    KeyPair k{dir / (name + ".pub"), dir / (name + ".key")};
    auto r = run_process({"minisign", "-G", "-W", "-p", k.pub.string(), "-s", k.sec.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return k;
}

// Signs the file into a sibling file.minisig with the trusted comment "release 0.3.0", which the
// forged-comment case searches for. Without -l the default prehashed format is used, and legacy
// adds -l. Returns the signature text.
std::string sign(const KeyPair& k, const fs::path& file, bool legacy = false) {
    fs::path sig = file.string() + ".minisig";
    std::vector<std::string> argv{"minisign", "-S", "-s", k.sec.string(), "-m", file.string(), "-x", sig.string(),
                                  "-t", "release 0.3.0"};
    if (legacy) argv.push_back("-l");
    auto r = run_process(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(sig);
}

// Parses the key from the full text of the .pub file, which has a comment line followed by the key
// line.
minisign::PublicKey key_of(const KeyPair& k) {
    auto key = minisign::parse_public_key(read_file(k.pub));
    EXPECT_TRUE(key) << key.error();
    return *key;
}

}  // namespace

TEST(Minisign, AcceptsGoodSignaturesInBothFormats) {
    TempDir dir;
    auto k = make_key(dir, "release");
    // 3 << 20 is 3 MiB of 'x', plus "end", so both signature formats are checked on a
    // multi-megabyte input.
    write_file(dir / "app", std::string(3 << 20, 'x') + "end");
    for (bool legacy : {false, true}) {
        const std::string sig = sign(k, dir / "app", legacy);
        auto ok = minisign::verify_file(key_of(k), dir / "app", sig);
        EXPECT_TRUE(ok) << (legacy ? "legacy: " : "prehashed: ") << ok.error();
    }
    // The key's base64 line alone is a key too.
    std::string text = read_file(k.pub);
    // Everything after the first newline is the base64 key line with its own trailing newline, so
    // parsing must not need the comment line.
    auto line = text.substr(text.find('\n') + 1);
    EXPECT_TRUE(minisign::parse_public_key(line));
}

TEST(Minisign, RefusesEverythingThatIsNotAGoodSignatureByTheKey) {
    TempDir dir;
    auto k = make_key(dir, "release");
    auto other = make_key(dir, "other");
    write_file(dir / "app", "the new program");
    const std::string good = sign(k, dir / "app");
    write_file(dir / "copy", "the new program");
    // Same content, different signer: only the key differs from the good signature.
    const std::string by_other = sign(other, dir / "copy");

    std::string forged_comment = good;
    // 13 is the length of "release 0.3.0", and the new text has the same length. The signature
    // file keeps its shape and only the trusted comment's content changes.
    forged_comment.replace(forged_comment.find("release 0.3.0"), 13, "release 9.9.9");

    struct Case {
        const char* what;
        std::string file;
        std::string sig;
        const char* error;
    };
    // Each error text is matched exactly. The first case differs from the signed content by the
    // case of one letter. The garbage case has all four labelled lines, but its payloads are not
    // signatures.
    const std::vector<Case> cases = {
        {"a changed byte", "the new Program", good, "the signature does not match the downloaded file"},
        {"another key's signature", "the new program", by_other, "the signature was made by another key"},
        {"a changed trusted comment", "the new program", forged_comment, "the signature's trusted comment does not match"},
        {"an empty signature", "the new program", "", "the signature is not a minisign signature"},
        {"a signature of garbage", "the new program", "untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n",
         "the signature is not a minisign signature"},
    };
    for (const auto& c : cases) {
        write_file(dir / "app", c.file);
        auto r = minisign::verify_file(key_of(k), dir / "app", c.sig);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error(), c.error) << c.what;
    }
    // A file that does not exist is only checked for the "cannot read" part of the error, not the
    // whole text.
    auto missing = minisign::verify_file(key_of(k), dir / "gone", good);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("cannot read"), std::string::npos);
}

TEST(Minisign, RefusesKeysThatAreNotEd25519MinisignKeys) {
    // Each text fails a different stage: nothing at all, a comment without a key line, text that
    // is not base64, and base64 too short to be a key.
    for (std::string_view text : {"", "untrusted comment: x\n", "not base64!", "AAAA"}) {
        EXPECT_FALSE(minisign::parse_public_key(text)) << text;
    }
}
