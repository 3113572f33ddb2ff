// read_image_bytes: every byte of the file as it is on disk, and the two failure texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/image_host.h"
#include "test_support.h"

namespace {
using quillory_lib::commands::image_host::read_image_bytes;
using quillory_test::TempDir;
using quillory_test::write_file;

// The expected content is built with an explicit length of 12, so its embedded zero bytes stay
// part of the string. Comparing whole strings then checks both every byte and the length of what
// came back.
TEST(ReadImageBytes, ReturnsEveryByteOfTheFileWhereverItLies) {
    TempDir dir;
    const std::string png("\x89PNG\r\n\x1a\n\0\xff\x00x", 12);
    write_file(dir / "pic.png", png);
    auto bytes = read_image_bytes((dir / "pic.png").string());
    ASSERT_TRUE(bytes) << bytes.error().to_string();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), png);

    // An empty file counts as a success that holds zero bytes, not as a failure.
    write_file(dir / "empty.bmp", "");
    auto empty = read_image_bytes((dir / "empty.bmp").string());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(ReadImageBytes, NamesAMissingPathAndReportsAnUnreadableOne) {
    TempDir dir;
    // The parenthesis in the missing name shows that the path is quoted back unchanged after the
    // fixed text.
    const std::string missing = (dir / "img(1").string();
    auto none = read_image_bytes(missing);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().to_string(), "File not found: " + missing);

    // A directory that exists under an image-like name cannot be read as a file, so it fails as an
    // IO error rather than as not found.
    std::filesystem::create_directory(dir / "folder.png");
    auto folder = read_image_bytes((dir / "folder.png").string());
    ASSERT_FALSE(folder);
    EXPECT_TRUE(folder.error().to_string().starts_with("IO error: ")) << folder.error().to_string();
}

}  // namespace
