// The large-document commands by name through the dispatcher, as the front end calls them:
// a 200 MB file opened, read at its end, edited in the middle and saved, its bytes then
// compared with the same edit made here; and the argument errors of the offsets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "invoke_by_name.h"
#include "services/rope_document/rope.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace rd = quillory_lib::services::rope_document;
using Json = nlohmann::ordered_json;
using quillory_test::invoke_by_name;
using quillory_test::TempDir;

// About 1 MiB of lines with CR LF and LF endings and characters of every width.
std::string make_block() {
    std::string block;
    for (int i = 0; block.size() < (1 << 20); ++i)
        block += fmt::format("{:06} The chapter goes on, ünïcödé 中文 😀{}", i, i % 3 == 0 ? "\r\n" : "\n");
    return block;
}

TEST(RopeDispatch, LargeFileOpenReadEditSave) {
    TempDir dir;
    const fs::path path = dir / "large.md";
    const std::string block = make_block();
    constexpr int kBlocks = 200;
    const std::string tail = "the end\r\nlast line ✓";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < kBlocks; ++i) out << block;
        out << tail;
    }
    const rd::Rope block_rope(block);
    const uint64_t block_lines = block_rope.len_lines() - 1;  // the block ends with a break
    const uint64_t total_lines = block_lines * kBlocks + 2;
    const uint64_t total_bytes = block.size() * kBlocks + tail.size();
    const std::string id = path.string();

    auto [ok, meta] = invoke_by_name("rope_open", {{"path", id}});
    ASSERT_TRUE(ok) << meta;
    EXPECT_EQ(meta, Json({{"file_id", id}, {"total_lines", total_lines}, {"total_bytes", total_bytes}}));

    auto [read_ok, last] = invoke_by_name("rope_get_lines", {{"fileId", id}, {"startLine", total_lines - 3}, {"endLine", total_lines + 5}});
    ASSERT_TRUE(read_ok) << last;
    const std::string last_block_line = block.substr(block.rfind('\n', block.size() - 2) + 1);
    EXPECT_EQ(last, Json({{"text", last_block_line + tail},
                          {"start_line", total_lines - 3},
                          {"end_line", total_lines},
                          {"total_lines", total_lines}}));

    // The middle: line 5 of block 100, whose character offset the test works out itself.
    const uint64_t line = block_lines * 100 + 5;
    auto [at_ok, at] = invoke_by_name("rope_line_to_char", {{"fileId", id}, {"line", line}});
    ASSERT_TRUE(at_ok) << at;
    const uint64_t in_block = block_rope.line_to_char(5);
    EXPECT_EQ(at.get<uint64_t>(), block_rope.len_chars() * 100 + in_block);

    const std::string insert = "EDIT ✓ 編集\r\n";
    auto [edit_ok, lines] = invoke_by_name(
        "rope_apply_edit", {{"fileId", id}, {"fromChar", at.get<uint64_t>()}, {"toChar", at.get<uint64_t>() + 7}, {"insert", insert}});
    ASSERT_TRUE(edit_ok) << lines;
    EXPECT_EQ(lines.get<uint64_t>(), total_lines + 1);

    auto [save_ok, saved] = invoke_by_name("rope_save", {{"fileId", id}});
    ASSERT_TRUE(save_ok) << saved;
    EXPECT_TRUE(saved.is_null());
    EXPECT_FALSE(fs::exists(id + ".quillory-tmp"));

    // The same edit on the test's own copy of block 100; the characters replaced are ASCII.
    std::string edited = block;
    const size_t byte_at = block_rope.slice(0, in_block).size();
    edited.replace(byte_at, 7, insert);
    std::ifstream in(path, std::ios::binary);
    std::string got;
    auto next = [&](size_t n) {
        got.resize(n);
        in.read(got.data(), static_cast<std::streamsize>(n));
        return got;
    };
    // Compared as flags: a failure would print megabytes.
    for (int i = 0; i < kBlocks; ++i) {
        const std::string& want = i == 100 ? edited : block;
        ASSERT_TRUE(next(want.size()) == want) << "block " << i;
    }
    EXPECT_EQ(next(tail.size()), tail);
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());

    auto [closed_ok, closed] = invoke_by_name("rope_close", {{"fileId", id}});
    EXPECT_TRUE(closed_ok);
    EXPECT_TRUE(closed.is_null());
}

TEST(RopeDispatch, OffsetsMustBeNonNegativeIntegers) {
    struct Case {
        std::string cmd;
        Json args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"rope_get_lines", {{"fileId", "f"}, {"startLine", -1}, {"endLine", 2}},
         "invalid args `startLine` for command `rope_get_lines`: invalid value: integer `-1`, expected u64"},
        {"rope_apply_edit", {{"fileId", "f"}, {"fromChar", 0}, {"toChar", 1.5}, {"insert", ""}},
         "invalid args `toChar` for command `rope_apply_edit`: invalid type: floating point `1.5`, expected u64"},
        {"rope_line_to_char", {{"file_id", "f"}, {"line", 0}},
         "invalid args `fileId` for command `rope_line_to_char`: command rope_line_to_char missing required key fileId"},
        {"rope_apply_edit", {{"fileId", "f"}, {"fromChar", 0}, {"toChar", 0}},
         "invalid args `insert` for command `rope_apply_edit`: command rope_apply_edit missing required key insert"},
        {"rope_get_lines", {{"fileId", "/not/open"}, {"startLine", 0}, {"endLine", 1}}, "Rope document not found: /not/open"},
        {"rope_save", {{"fileId", "/not/open"}}, "Rope document not found: /not/open"},
    };
    for (const auto& c : cases) {
        const auto [ok, answer] = invoke_by_name(c.cmd, c.args);
        EXPECT_FALSE(ok) << c.cmd;
        EXPECT_EQ(answer, Json(c.error)) << c.cmd;
    }
}

}  // namespace
