// The quick JSON string writer must write exactly what the general writer writes, for
// every byte the escapes treat specially and for text that is not UTF-8.
#include <gtest/gtest.h>

#include <random>

#include "models/wire/json_string.h"
#include "models/wire/wire.h"

using quillory_lib::models::wire::json_string;
using quillory_lib::models::wire::Json;
using quillory_lib::models::wire::to_compact;

TEST(JsonString, WritesWhatTheGeneralWriterWrites) {
    std::vector<std::string> pieces = {"a", "Z", " ", "\"", "\\", "/", "\x7F", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                                       "\xEF\xBB\xBF", "\xE2\x80\xA8", "plain words "};
    for (int c = 0; c < 0x20; ++c) pieces.emplace_back(1, static_cast<char>(c));
    const std::vector<std::string> broken = {"\xFF", "\xC3", "\xE4\xB8", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80"};
    std::mt19937 rng(99);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (size_t i = 0, n = pick(60); i < n; ++i) text += pieces[pick(pieces.size())];
        if (round % 10 == 0) text.insert(pick(text.size() + 1), broken[pick(broken.size())]);
        ASSERT_EQ(json_string(text), to_compact(Json(text))) << testing::PrintToString(text);
    }
    EXPECT_EQ(json_string(""), "\"\"");
    EXPECT_EQ(json_string(std::string(1, '\0')), "\"\\u0000\"");
}
