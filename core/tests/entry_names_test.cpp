/*
 * Tests two helper sets. entry_names splits, joins and compares paths by component and builds
 * numbered and copy names for new entries. For base64, the strict decoder must accept only what
 * the encoder writes, and the encoder must match the system base64 tool.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "services/base64.h"
#include "services/entry_names.h"
#include "test_support.h"

using namespace quillory_lib::services;

namespace {

// parent and file_name return nullopt for "/" and "". They ignore trailing separators and a
// trailing ".", and give a bare name the empty parent.
TEST(EntryNames, ParentsAndLastComponents) {
    struct Case {
        std::string path;
        std::optional<std::string> parent, name;
    };
    const Case cases[] = {
        {"/home/me/a.md", "/home/me", "a.md"},
        {"a.md", "", "a.md"},
        {"/a.md", "/", "a.md"},
        {"dir//a.md", "dir", "a.md"},
        {"dir/sub/", "dir", "sub"},
        {"dir/sub/.", "dir", "sub"},
        {"/", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entry_names::parent(c.path), c.parent) << c.path;
        EXPECT_EQ(entry_names::file_name(c.path), c.name) << c.path;
    }
    // join adds a separator only when the folder lacks one, and an empty folder gives the name
    // alone.
    EXPECT_EQ(entry_names::join("dir", "a.md"), "dir/a.md");
    EXPECT_EQ(entry_names::join("dir/", "a.md"), "dir/a.md");
    EXPECT_EQ(entry_names::join("", "a.md"), "a.md");
}

// Paths compare by components and case-sensitively, and a relative path never equals an absolute
// one. starts_with_path counts a path as its own prefix but does not count "/p/ab" as under
// "/p/a".
TEST(EntryNames, PathsCompareByComponents) {
    EXPECT_TRUE(entry_names::same_path("/a/b", "/a//b/"));
    EXPECT_TRUE(entry_names::same_path("/a/./b", "/a/b"));
    EXPECT_FALSE(entry_names::same_path("/a/B", "/a/b"));
    EXPECT_FALSE(entry_names::same_path("a/b", "/a/b"));
    EXPECT_TRUE(entry_names::starts_with_path("/p/a/sub", "/p/a"));
    EXPECT_TRUE(entry_names::starts_with_path("/p/a", "/p/a"));
    EXPECT_FALSE(entry_names::starts_with_path("/p/ab", "/p/a"));
    EXPECT_FALSE(entry_names::starts_with_path("/p", "/p/a"));
}

// split_name cuts at the last dot, and a name whose only dot leads, like .gitignore, has no
// extension. File numbers and copy markers go before the extension, while folders get the number
// after the whole name. Copy number 1 is left out.
TEST(EntryNames, NumberingSplitsAtTheLastDot) {
    struct Case {
        std::string name, file2, folder2, copy1, copy3;
    };
    const Case cases[] = {
        {"Chapter.md", "Chapter 2.md", "Chapter.md 2", "Chapter copy.md", "Chapter copy 3.md"},
        {"README", "README 2", "README 2", "README copy", "README copy 3"},
        {".gitignore", ".gitignore 2", ".gitignore 2", ".gitignore copy", ".gitignore copy 3"},
        {"draft.", "draft 2.", "draft. 2", "draft copy.", "draft copy 3."},
        {"a.tar.gz", "a.tar 2.gz", "a.tar.gz 2", "a.tar copy.gz", "a.tar copy 3.gz"},
        {"notes.old", "notes 2.old", "notes.old 2", "notes copy.old", "notes copy 3.old"},
        {" x.md", " x 2.md", " x.md 2", " x copy.md", " x copy 3.md"},
    };
    for (const auto& c : cases) {
        const auto split = entry_names::split_name(c.name);
        EXPECT_EQ(entry_names::numbered_file_name(split, 2), c.file2) << c.name;
        EXPECT_EQ(entry_names::numbered_folder_name(c.name, 2), c.folder2) << c.name;
        EXPECT_EQ(entry_names::copy_name(split, 1), c.copy1) << c.name;
        EXPECT_EQ(entry_names::copy_name(split, 3), c.copy3) << c.name;
    }
}

// Errors report the offending character code and its offset, 61 being '='. A last symbol must
// leave its unused bits zero. In "QR==" the one output byte takes 8 of the 12 bits, and R is 17,
// binary 010001, so its low four bits are 0001 and it is refused at offset 1.
TEST(Base64, StrictDecodingAcceptsOnlyWhatTheEncoderWrites) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"", "", ""},
        {"QQ==", "A", ""},
        {"QUI=", "AB", ""},
        {"QUJD", "ABC", ""},
        {"+/+/", "\xfb\xff\xbf", ""},
        {"QUJD\n", std::nullopt, "Invalid symbol 10, offset 4."},
        {"QU JD", std::nullopt, "Invalid symbol 32, offset 2."},
        {"QQ=A", std::nullopt, "Invalid symbol 61, offset 2."},
        {"QU-_", std::nullopt, "Invalid symbol 45, offset 2."},
        {"Q", std::nullopt, "Invalid input length: 1"},
        {"QUJDR", std::nullopt, "Invalid input length: 5"},
        {"QQ", std::nullopt, "Invalid padding"},
        {"QUI", std::nullopt, "Invalid padding"},
        {"QQ=", std::nullopt, "Invalid padding"},
        {"QUJD====", std::nullopt, "Invalid padding"},
        {"QR==", std::nullopt, "Invalid last symbol 82, offset 1."},
        {"QUJ=", std::nullopt, "Invalid last symbol 74, offset 2."},
    };
    for (const auto& c : cases) {
        const auto r = base64::decode_strict(c.text);
        if (c.bytes) {
            ASSERT_TRUE(r) << c.text << ": " << r.error();
            EXPECT_EQ(*r, *c.bytes) << c.text;
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error(), c.reason) << c.text;
        }
    }
}

// Inputs of 0 to 3 bytes cover every padding case, and 999 and 1000 bytes cover a long run. Each
// is compared with /usr/bin/base64 -w0, which writes one unwrapped line, and the reference output
// must decode back to the input.
TEST(Base64, EncodesAsCoreutilsDoes) {
    quillory_test::TempDir dir;
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>((i * 7919) & 0xFF);
    for (size_t len : {0u, 1u, 2u, 3u, 999u, 1000u}) {
        const std::string part = bytes.substr(0, len);
        quillory_test::write_file(dir / "in", part);
        const auto ref = quillory_test::run_process({"/usr/bin/base64", "-w0", (dir / "in").string()});
        EXPECT_EQ(base64::encode(part), ref.out) << len;
        EXPECT_EQ(*base64::decode_strict(ref.out), part) << len;
    }
}

}  // namespace
