// The rope text buffer against a plain string of code points: random edits over every
// kind of line break and character width, on trees small enough that chunk boundaries
// fall everywhere, CR LF split between chunks included.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "services/rope_document/rope.h"

namespace {

using quillory_lib::services::rope_document::Rope;
using quillory_lib::services::rope_document::RopeLimits;
using quillory_lib::services::rope_document::scan_utf8;
using quillory_lib::services::rope_document::TextCounts;

// Leaves of 4..16 bytes and 2..4 children: a few hundred characters make a deep tree.
constexpr RopeLimits kTiny{.max_leaf = 16, .min_leaf = 4, .max_children = 4, .min_children = 2};

std::string utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool is_break(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// The model's line starts, straight from the definition: line n begins after the n-th
// break, and CR LF is one break.
std::vector<uint64_t> line_starts(const std::u32string& s) {
    std::vector<uint64_t> starts{0};
    for (size_t i = 0; i < s.size(); ++i) {
        if (!is_break(s[i])) continue;
        if (s[i] == U'\r' && i + 1 < s.size() && s[i + 1] == U'\n') ++i;
        starts.push_back(i + 1);
    }
    return starts;
}

void expect_same(const Rope& rope, const std::u32string& model, std::mt19937_64& rng, const std::string& where) {
    SCOPED_TRACE(where);
    ASSERT_EQ(rope.check_invariants(), "");
    const std::string bytes = utf8(model);
    ASSERT_EQ(rope.to_string(), bytes);
    EXPECT_EQ(rope.len_bytes(), bytes.size());
    EXPECT_EQ(rope.len_chars(), model.size());
    const auto starts = line_starts(model);
    ASSERT_EQ(rope.len_lines(), starts.size());
    EXPECT_EQ(rope.count_lf(), static_cast<uint64_t>(std::count(model.begin(), model.end(), U'\n')));
    EXPECT_EQ(rope.back_byte(), bytes.empty() ? 0 : static_cast<unsigned char>(bytes.back()));
    for (size_t line = 0; line < starts.size(); ++line) ASSERT_EQ(rope.line_to_char(line), starts[line]) << "line " << line;
    for (int i = 0; i < 4; ++i) {
        const uint64_t a = rng() % (model.size() + 1), b = rng() % (model.size() + 1);
        const uint64_t from = std::min(a, b), to = std::max(a, b);
        ASSERT_EQ(rope.slice(from, to), utf8(model.substr(from, to - from))) << from << ".." << to;
    }
}

// Pieces the random texts are made of: every break, CR LF, characters of 1 to 4 bytes.
const std::vector<std::u32string> kPieces = {U"a", U"b", U" ", U"\n", U"\r", U"\r\n", U"\v", U"\f", U"\u0085",
                                             U"\u2028", U"\u2029", U"é", U"中文", U"😀", U"line\r\n", U"x\r"};

std::u32string random_text(std::mt19937_64& rng, size_t pieces) {
    std::u32string s;
    for (size_t i = 0; i < pieces; ++i) s += kPieces[rng() % kPieces.size()];
    return s;
}

class RopeAgainstString : public ::testing::TestWithParam<uint64_t> {};

TEST_P(RopeAgainstString, RandomEditsKeepTextCountsAndShape) {
    std::mt19937_64 rng(GetParam());
    std::u32string model = random_text(rng, rng() % 200);
    Rope rope(utf8(model), kTiny);
    expect_same(rope, model, rng, "built");
    size_t max_height = 0;
    for (int step = 0; step < 300; ++step) {
        const uint64_t a = rng() % (model.size() + 1);
        // Mostly short ranges, now and then one that crosses many leaves.
        const uint64_t span = rng() % 8 == 0 ? rng() % (model.size() / 4 + 1) : rng() % 6;
        const uint64_t from = a, to = std::min<uint64_t>(model.size(), a + span);
        const std::u32string insert = rng() % 3 == 0 ? std::u32string() : random_text(rng, rng() % 8 == 0 ? 60 : rng() % 4);
        rope.replace(from, to, utf8(insert));
        model.replace(from, to - from, insert);
        expect_same(rope, model, rng, fmt::format("seed {} step {}: replace {}..{} with {} chars", GetParam(), step, from, to,
                                                  insert.size()));
        if (HasFatalFailure()) return;
        max_height = std::max(max_height, rope.height());
    }
    // The texts grew to trees of several levels.
    EXPECT_GE(max_height, 4u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RopeAgainstString, ::testing::Values(1, 2, 3, 42, 2024, 777777));

TEST(Rope, DefaultShapeAgainstStringOnLongerTexts) {
    std::mt19937_64 rng(99);
    std::u32string model = random_text(rng, 40000);
    Rope rope(utf8(model));
    ASSERT_GE(rope.height(), 1u);
    for (int step = 0; step < 60; ++step) {
        const uint64_t from = rng() % (model.size() + 1);
        const uint64_t to = std::min<uint64_t>(model.size(), from + rng() % (step % 10 == 0 ? 30000 : 50));
        const std::u32string insert = random_text(rng, step % 7 == 0 ? 5000 : rng() % 10);
        rope.replace(from, to, utf8(insert));
        model.replace(from, to - from, insert);
    }
    expect_same(rope, model, rng, "after edits");
}

// Chunks that end in CR before a chunk that starts with LF: the pair still counts once,
// and the line after it starts past the LF.
TEST(Rope, CrLfSplitBetweenChunksCountsOnce) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += std::string(15 - i % 3, 'a') + "\r\n";
    Rope rope(text, kTiny);
    int split_pairs = 0;
    bool last_cr = false;
    rope.for_each_chunk([&](std::string_view chunk) {
        if (last_cr && chunk.front() == '\n') ++split_pairs;
        last_cr = chunk.back() == '\r';
        return true;
    });
    ASSERT_GT(split_pairs, 0) << "the text should put CR and LF in different chunks";
    std::mt19937_64 rng(5);
    std::u32string model(text.begin(), text.end());
    expect_same(rope, model, rng, "built");

    // Joining and parting a pair by edits at chunk ends: an LF typed after a lone CR at a
    // chunk's end joins them; removing what stands between a CR and an LF joins them; a
    // character typed between CR and LF parts them again.
    Rope joined(std::string(16, 'a') + "\r" + std::string(16, 'b'), kTiny);
    std::u32string m = U"aaaaaaaaaaaaaaaa\rbbbbbbbbbbbbbbbb";
    EXPECT_EQ(joined.len_lines(), 2u);
    joined.insert(17, "\n");
    m.insert(17, U"\n");
    expect_same(joined, m, rng, "LF after CR");
    EXPECT_EQ(joined.len_lines(), 2u);
    joined.insert(17, "x");
    m.insert(17, U"x");
    expect_same(joined, m, rng, "CR x LF");
    EXPECT_EQ(joined.len_lines(), 3u);
    joined.remove(17, 18);
    m.erase(17, 1);
    expect_same(joined, m, rng, "x removed");
    EXPECT_EQ(joined.len_lines(), 2u);
}

TEST(Rope, CopiesAreSnapshotsThatLaterEditsLeaveAlone) {
    std::string text;
    for (int i = 0; i < 500; ++i) text += fmt::format("line {} 中\r\n", i);
    Rope rope(text, kTiny);
    const Rope snapshot = rope;
    rope.replace(100, 3000, "new\n");
    rope.insert(0, "head\u2028");
    EXPECT_EQ(snapshot.to_string(), text);
    EXPECT_EQ(snapshot.check_invariants(), "");
    EXPECT_EQ(rope.check_invariants(), "");
    EXPECT_NE(rope.to_string(), text);
}

TEST(Rope, RefusesInvalidTextAndOutOfRangeOffsets) {
    EXPECT_THROW(Rope(std::string_view("a\xC3")), std::invalid_argument);
    Rope rope("héllo");
    EXPECT_THROW(rope.insert(1, "\xFF"), std::invalid_argument);
    EXPECT_EQ(rope.to_string(), "héllo");
    EXPECT_THROW(rope.slice(2, 6), std::out_of_range);
    EXPECT_THROW(rope.replace(3, 2, "x"), std::out_of_range);
    EXPECT_THROW(rope.line_to_char(1), std::out_of_range);
}

// The scanner behind loading and every chunk's counts, over each width and every byte
// position of its eight-byte fast path.
TEST(Rope, ScanStopsAtTheFirstInvalidOrCutCharacterAndCountsThePrefix) {
    struct Case {
        std::string bytes;
        size_t valid;
        uint64_t chars, breaks, lfs;
    };
    const std::vector<Case> cases = {
        {"", 0, 0, 0, 0},
        {"abcdefgh\r\nijklmnop\r", 19, 19, 2, 1},
        {"abcdefg\r\nhijklmnop", 18, 18, 1, 1},  // CR LF across the fast path's word boundary
        {"\n\v\f\r\r\n\xC2\x85\xE2\x80\xA8\xE2\x80\xA9", 14, 9, 8, 2},
        {"a\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", 14, 5, 0, 0},
        {"abc\xE2\x82", 3, 3, 0, 0},             // cut off
        {"abcdefghij\xC0\xAF", 10, 10, 0, 0},   // overlong
        {"ab\xED\xA0\x80", 2, 2, 0, 0},          // surrogate
        {"ab\xF4\x90\x80\x80", 2, 2, 0, 0},      // past U+10FFFF
        {"ab\x80", 2, 2, 0, 0},                  // stray continuation
        {"abcdefgh\xFF", 8, 8, 0, 0},
    };
    for (const auto& c : cases) {
        TextCounts counts;
        EXPECT_EQ(scan_utf8(c.bytes, counts), c.valid) << c.bytes;
        EXPECT_EQ(counts.bytes, c.valid) << c.bytes;
        EXPECT_EQ(counts.chars, c.chars) << c.bytes;
        EXPECT_EQ(counts.breaks, c.breaks) << c.bytes;
        EXPECT_EQ(counts.lfs, c.lfs) << c.bytes;
    }
    for (size_t pad = 0; pad < 16; ++pad) {
        const std::string text = std::string(pad, 'x') + "\r\n\n\r" + std::string(pad % 5, 'y') + "\r";
        TextCounts counts;
        ASSERT_EQ(scan_utf8(text, counts), text.size());
        EXPECT_EQ(counts.breaks, 4u) << pad;
        EXPECT_TRUE(counts.ends_with_cr);
    }
}

}  // namespace
