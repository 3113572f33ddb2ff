/*
 * Checks that web_languages turns the POSIX locale names from the language list into web language
 * tags. Underscores become hyphens, encodings and @modifiers are dropped, and C, POSIX, empty or
 * spaced names disappear, as do repeats.
 */
#include <gtest/gtest.h>

#include "lib/locale.h"

using quillory_lib::web_languages;
using V = std::vector<std::string>;

TEST(WebLanguages, FollowThePosixLocaleNames) {
    // What g_get_language_names() gives for LANGUAGE=zh_CN:en and LANG=zh_CN.UTF-8.
    EXPECT_EQ(web_languages({"zh_CN.UTF-8", "zh_CN", "zh.UTF-8", "zh", "en", "C"}), (V{"zh-CN", "zh", "en"}));
    EXPECT_EQ(web_languages({"de_DE@euro", "de_DE", "de", "C"}), (V{"de-DE", "de"}));
    EXPECT_EQ(web_languages({"C.UTF-8", "C", "POSIX"}), V{});
    EXPECT_EQ(web_languages({"", "sr_RS@latin", "x y"}), (V{"sr-RS"}));
}
