/*
 * Checks the text-encoding service. lookup_label turns a label into a canonical encoding name.
 * decode and encode take such a name and report replaced or unmappable characters through flags,
 * and detect names an encoding for raw bytes. decode_utf8 and decode_utf16 are tested directly,
 * and is_valid_utf8 must agree with whether UTF-8 decoding replaced anything. Large inputs must
 * decode the same as their pieces decoded one by one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "services/encoding.h"

using namespace quillory_lib::services::encoding;
using namespace std::string_literals;

namespace {

// A nullopt name means the label must not be found.
struct LabelCase {
    std::string label;
    std::optional<std::string> name;
};

// Labels are trimmed of spaces and tabs and matched without regard to case. Several labels map to
// one name: latin1 and US-ASCII both give windows-1252, and utf-16 gives UTF-16LE.
TEST(EncodingLabels, LookUpAsTheStandardMatches) {
    const LabelCase cases[] = {
        {"utf-8", "UTF-8"},
        {" UTF8\t", "UTF-8"},
        {"Shift_JIS", "Shift_JIS"},
        {"x-sjis", "Shift_JIS"},
        {"windows-31j", "Shift_JIS"},
        {"GBK", "GBK"},
        {"gb2312", "GBK"},
        {"gb18030", "gb18030"},
        {"BIG5-HKSCS", "Big5"},
        {"ks_c_5601-1987", "EUC-KR"},
        {"windows-949", "EUC-KR"},
        {"latin1", "windows-1252"},
        {"US-ASCII", "windows-1252"},
        {"iso-8859-9", "windows-1254"},
        {"tis-620", "windows-874"},
        {"utf-16", "UTF-16LE"},
        {"UTF-16BE", "UTF-16BE"},
        {"hz-gb-2312", "replacement"},
        {"\vutf-8", std::nullopt},  // vertical tab is no ASCII whitespace here
        {"utf-32", std::nullopt},
        {"", std::nullopt},
        {"uhc", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = lookup_label(c.label);
        // Converting a found result to optional<string> lets hits and misses be compared against
        // the one table.
        EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.name) << c.label;
    }
}

struct DecodeCase {
    const char* what;
    std::string bytes;
    std::string text;
    bool errors;
};

// An invalid run gets a single U+FFFD only as far as it is a valid prefix. F0 9F 99 is a truncated
// four-byte character and gives one, while F0 80 80 gives three, since 80 cannot follow F0 and
// each byte then stands alone.
TEST(EncodingDecode, Utf8ReplacesEachMaximalInvalidSubpart) {
    const DecodeCase cases[] = {
        {"valid", "a\xC3\xA9\xF0\x9F\x99\x82", "a\xC3\xA9\xF0\x9F\x99\x82", false},
        {"lone continuation", "a\x80" "b", "a\uFFFDb", true},
        {"overlong lead", "\xC0\xAF", "\uFFFD\uFFFD", true},
        {"F0 80 80", "\xF0\x80\x80", "\uFFFD\uFFFD\uFFFD", true},
        {"truncated at end", "x\xE2\x82", "x\uFFFD", true},
        {"truncated then ASCII", "\xE2\x82" "A", "\uFFFDA", true},
        {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", true},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", true},
        {"four-byte truncated", "\xF0\x9F\x99", "\uFFFD", true},
        {"NUL stays", "a\0b"s, "a\0b"s, false},
        {"every length", "\x7F\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         "\x7F\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", false},
        {"E0 overlong", "\xE0\x9F\xBF", "\uFFFD\uFFFD\uFFFD", true},
        {"F5 lead", "\xF5\x80\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", true},
    };
    for (const auto& c : cases) {
        const auto d = decode_utf8(c.bytes);
        EXPECT_EQ(d.text, c.text) << c.what;
        EXPECT_EQ(d.had_errors, c.errors) << c.what;
        EXPECT_EQ(is_valid_utf8(c.bytes), !c.errors) << c.what;
        // The same inside longer text, where the validator takes its fast path.
        const std::string pad = "0123456789abcdef\xE4\xB8\xAD\xE6\x96\x87";
        EXPECT_EQ(is_valid_utf8(pad + c.bytes + pad), !c.errors) << c.what;
        EXPECT_EQ(decode_utf8(pad + c.bytes + pad).text, pad + c.text + pad) << c.what;
    }
}

// The bool selects big-endian byte order, as the final check shows. A lead surrogate followed by a
// non-trail unit gives one U+FFFD and that unit is decoded again. A lead followed by a single
// leftover byte is one error, not two.
TEST(EncodingDecode, Utf16FollowsTheStandard) {
    const DecodeCase le[] = {
        {"plain", "A\0\xE9\0"s, "A\xC3\xA9", false},
        {"pair", "\x3D\xD8\x42\xDE"s, "\xF0\x9F\x99\x82", false},
        {"lone trail", "\x00\xDC" "A\0"s, "\uFFFDA", true},
        {"lead then BMP unit is read again", "\x3D\xD8" "A\0"s, "\uFFFDA", true},
        {"lead at end", "A\0\x3D\xD8"s, "A\uFFFD", true},
        {"odd byte", "A\0B"s, "A\uFFFD", true},
        {"lead and odd byte are one error", "\x3D\xD8\x42"s, "\uFFFD", true},
        {"empty", "", "", false},
    };
    for (const auto& c : le) {
        const auto d = decode_utf16(c.bytes, false);
        EXPECT_EQ(d.text, c.text) << c.what;
        EXPECT_EQ(d.had_errors, c.errors) << c.what;
    }
    // This is the "pair" case in big-endian byte order.
    EXPECT_EQ(decode_utf16("\0A\xD8\x3D\xDE\x42"s, true).text, "A\xF0\x9F\x99\x82");
}

TEST(EncodingDecode, LegacyEncodingsDecodeAsTheStandard) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
        bool errors;
    };
    // Here the second field is a canonical name, not a label. In Shift_JIS and EUC-KR, a lead byte
    // before a space gives one U+FFFD and the space is still decoded, while B0 41 is a valid
    // EUC-KR pair. The replacement encoding turns any non-empty input into one U+FFFD with an
    // error and leaves empty input empty.
    const Case cases[] = {
        {"windows-1252", "\x80\x81\x9F\xFF", "\u20AC\u0081\u0178\u00FF", false},
        {"GBK", "\x80", "\u20AC", false},
        {"GBK", "\xD6\xD0\x81\x30\x81\x30", "\u4E2D\u0080", false},  // four-byte forms decode too
        {"Shift_JIS", "\x93\xFA\x96\x7B", "\u65E5\u672C", false},
        {"Shift_JIS", "\x93 ", "\uFFFD ", true},  // an ASCII byte that cannot trail is read again
        {"EUC-KR", "\xB0 ", "\uFFFD ", true},
        {"EUC-KR", "\xB0" "A", "\uCE9A", false},  // the UHC extension is part of it
        {"EUC-KR", "\xB0\xA1", "\uAC00", false},
        {"Big5", "\xA4\xA4", "\u4E2D", false},
        {"ISO-2022-JP", "\x1B$BF|K\\\x1B(B!", "\u65E5\u672C!", false},
        {"x-user-defined", "a\x80\xFF", "a\uF780\uF7FF", false},
        {"replacement", "abc", "\uFFFD", true},
        {"replacement", "", "", false},
    };
    for (const auto& c : cases) {
        const auto d = decode(c.bytes, c.name);
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(d->text, c.text) << c.name;
        EXPECT_EQ(d->had_errors, c.errors) << c.name;
    }
    EXPECT_FALSE(decode("x", "ISO-8859-16"));  // no converter here
    EXPECT_FALSE(decode("x", "shift_jis"));    // names, not labels
}

// A large text is decoded in stretches on several threads; it must come out as its lines
// decoded one by one, with sequences broken at a line's end, lone lead bytes and the
// euro byte among them.
TEST(EncodingDecode, LargeTextsDecodeAsTheirSmallPieces) {
    struct Case {
        const char* name;
        std::string piece;  // decoded alone, then many times over as one text
        bool errors;
    };
    // Every piece ends in a newline, so adjacent copies never share a multibyte sequence and the
    // whole must equal the single decode repeated.
    const Case cases[] = {
        {"GBK", "\xD6\xD0\xCE\xC4 text \x80\x81\x30\x81\x30 \x81\n\xD6\n\xCE\xC4\n", true},
        {"GBK", "\xD6\xD0\xCE\xC4, \xD6\xD0\xCE\xC4.\r\n", false},
        {"Big5", "\xA4\xA4\xA4\xE5 and \xA4\n", true},
        {"Shift_JIS", "\x93\xFA\x96\x7B \x93\n", true},
        {"EUC-KR", "\xB0\xA1\xB0" "A \xB0\n", true},
        {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2\n", false},
    };
    for (const auto& c : cases) {
        const auto one = decode(c.piece, c.name);
        ASSERT_TRUE(one) << c.name;
        std::string bytes, text;
        while (bytes.size() < (9u << 20)) bytes += c.piece, text += one->text;
        const auto whole = decode(bytes, c.name);
        ASSERT_TRUE(whole) << c.name;
        // Using EXPECT_TRUE on equality keeps megabytes of text out of a failure message, which
        // shows the two sizes instead.
        EXPECT_TRUE(whole->text == text) << c.name << ": " << whole->text.size() << " bytes, expected " << text.size();
        EXPECT_EQ(whole->had_errors, c.errors) << c.name;
    }
}

// A character the target cannot hold is written as "&#", its decimal code point and ";", and
// had_unmappable is set. For example, U+1F642 is 128578, giving "&#128578;", and U+4E2D gives
// "&#20013;".
TEST(EncodingEncode, UnmappableCharactersBecomeDecimalReferences) {
    struct Case {
        const char* name;
        std::string text;
        std::string bytes;
        bool unmappable;
    };
    // x-user-defined maps U+F780 back to byte 0x80, but é has no byte there and becomes "&#233;".
    // GBK writes the euro as the single byte 0x80.
    const Case cases[] = {
        {"Shift_JIS", "\u65E5\u672C \U0001F642", "\x93\xFA\x96\x7B &#128578;", true},
        {"GBK", "\u4E2D\u20AC", "\xD6\xD0\x80", false},
        {"GBK", "\u0080", "&#128;", true},  // GBK has no four-byte forms
        {"gb18030", "\u0080", "\x81\x30\x81\x30", false},
        {"windows-1252", "\u20AC\u2014\u0081\u00E9", "\x80\x97\x81\xE9", false},
        {"windows-1252", "\u4E2D", "&#20013;", true},
        {"ISO-2022-JP", "\u65E5\u672C \U0001F642", "\x1B$BF|K\\\x1B(B &#128578;", true},
        {"EUC-KR", "\uAC00", "\xB0\xA1", false},
        {"x-user-defined", "a\uF780\u00E9", "a\x80&#233;", true},
        // ASCII passes through untouched, even with the escape byte outside ISO-2022-JP.
        {"Shift_JIS", "plain \x1B text", "plain \x1B text", false},
        // UTF-16 and replacement write UTF-8.
        {"UTF-16LE", "\u00E9\U0001F642", "\xC3\xA9\xF0\x9F\x99\x82", false},
        {"replacement", "\u00E9", "\xC3\xA9", false},
    };
    for (const auto& c : cases) {
        const auto e = encode(c.text, c.name);
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->bytes, c.bytes) << c.name << " " << c.text;
        EXPECT_EQ(e->had_unmappable, c.unmappable) << c.name << " " << c.text;
    }
}

// detect always returns a name. For bytes it cannot place, that name must still be one decode
// accepts, and plain ASCII is named UTF-8.
TEST(EncodingDetect, NamesTheStandardsEncodings) {
    // Too little to go on, and bytes that suit nothing: still an encoding that maps every byte.
    const std::string guess = detect("\xFF\xFE\xFD\x01\x02");
    EXPECT_TRUE(decode("\xFF\xFE\xFD\x01\x02", guess)) << guess;
    EXPECT_EQ(detect("plain ascii"), "UTF-8");
}

}  // namespace
