/*
 * Checks ensure_path_allowed and validate_filename case by case against fixed tables. Each case
 * feeds one string and expects one of two results. Either the same string comes back unchanged, or
 * the call refuses it with a specific error kind and the exact to_string text. The path table
 * covers '..' as a whole component under either separator, embedded NUL bytes, Windows system
 * folders in any letter case, and root-level Unix system folders however the slashes and dots are
 * written. The name table covers separators, '..', NUL and the empty name.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "services/path_guard.h"

using namespace quillory_lib;
using namespace quillory_lib::services::path_guard;

namespace {

// refusal holds the complete text to_string must return, prefix included, so a change to either
// the prefix or the detail wording fails the case.
struct GuardCase {
    std::string path;
    std::optional<std::string> refusal;  // nullopt: passes unchanged
};

class GuardTable : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GuardTable, Decides) {
    const auto& c = GetParam();
    const auto r = ensure_path_allowed(c.path);
    if (!c.refusal) {
        // The streamed message is evaluated only when the assertion fails, so r.error() is read
        // only when r holds an error and never on a passing path.
        ASSERT_TRUE(r.has_value()) << c.path << ": " << r.error().to_string();
        EXPECT_EQ(*r, c.path);
    } else {
        // ASSERT rather than EXPECT, so an unexpected pass stops the case before r.error() is read
        // on a value.
        ASSERT_FALSE(r.has_value()) << c.path;
        EXPECT_EQ(r.error().kind, AppError::Kind::PathNotAllowed);
        EXPECT_EQ(r.error().to_string(), *c.refusal);
    }
}

using namespace std::string_literals;

// The first group shows that '..' counts only as a whole path component: 'a..b', '...' and
// '..hidden' pass. System folder names such as etc or usr also pass when they are not at the root.
// The NUL rows use the s suffix because a plain literal would end the std::string at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuardTable,
    ::testing::Values(
        GuardCase{"/home/me/novel/ch1.md", std::nullopt},
        GuardCase{"ch1.md", std::nullopt},
        GuardCase{"notes/ch1.md", std::nullopt},
        GuardCase{"/home/me/a..b/ch1.md", std::nullopt},
        GuardCase{"/home/me/.../ch1.md", std::nullopt},
        GuardCase{"/home/me/..hidden", std::nullopt},
        GuardCase{"/media/usb/book.md", std::nullopt},
        GuardCase{"/home/me/etc/usr.md", std::nullopt},
        GuardCase{"/usrnotes/a.md", std::nullopt},
        // The Windows names only match after a backslash.
        GuardCase{"C:/Windows/win.ini", std::nullopt},
        GuardCase{"/home/me/Windows Notes/a.md", std::nullopt},
        // Traversal wherever it stands, with either separator.
        GuardCase{"../secret.md", "Path not allowed: Path traversal not allowed: ../secret.md"},
        GuardCase{"/home/me/../x.md", "Path not allowed: Path traversal not allowed: /home/me/../x.md"},
        GuardCase{"C:\\book\\..\\x.md", "Path not allowed: Path traversal not allowed: C:\\book\\..\\x.md"},
        GuardCase{"/home/me/..", "Path not allowed: Path traversal not allowed: /home/me/.."},
        GuardCase{"a\\..", "Path not allowed: Path traversal not allowed: a\\.."},
        // NUL is refused first, even alongside "..", with the bare path.
        GuardCase{"../a\0b"s, "Path not allowed: ../a\0b"s},
        GuardCase{"C:\\WINDOWS\\win.ini", "Path not allowed: C:\\WINDOWS\\win.ini"},
        GuardCase{"C:\\Windows\\x", "Path not allowed: C:\\Windows\\x"},
        GuardCase{"D:\\Windows Notes\\ch1.md", "Path not allowed: D:\\Windows Notes\\ch1.md"},
        GuardCase{"c:\\x\\SyStEm32\\drivers", "Path not allowed: c:\\x\\SyStEm32\\drivers"},
        GuardCase{"C:\\Program Files (x86)\\a", "Path not allowed: C:\\Program Files (x86)\\a"},
        // This system's own folders, however the absolute path is spelt.
        GuardCase{"/etc/passwd", "Path not allowed: /etc/passwd"},
        GuardCase{"//etc/passwd", "Path not allowed: //etc/passwd"},
        GuardCase{"/./usr/bin/env", "Path not allowed: /./usr/bin/env"},
        GuardCase{"/proc/self/mem", "Path not allowed: /proc/self/mem"},
        GuardCase{"/sys", "Path not allowed: /sys"},
        GuardCase{"/dev/sda", "Path not allowed: /dev/sda"},
        GuardCase{"/lib64/ld.so", "Path not allowed: /lib64/ld.so"},
        GuardCase{"/boot/grub/grub.cfg", "Path not allowed: /boot/grub/grub.cfg"}));

// Same shape as GuardCase, but refusals from validate_filename carry the InvalidInput kind instead
// of PathNotAllowed.
struct NameCase {
    std::string name;
    std::optional<std::string> refusal;
};

class NameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameTable, Decides) {
    const auto& c = GetParam();
    const auto r = validate_filename(c.name);
    if (!c.refusal) {
        ASSERT_TRUE(r.has_value()) << c.name;
        EXPECT_EQ(*r, c.name);
    } else {
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().kind, AppError::Kind::InvalidInput);
        EXPECT_EQ(r.error().to_string(), *c.refusal);
    }
}

// Unlike the path table, '..' anywhere in a name is refused, even inside 'a..b.md'. Names made
// only of spaces, dotfiles and non-ASCII names pass, and the empty name gets its own message.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameTable,
    ::testing::Values(NameCase{"ch1.md", std::nullopt}, NameCase{".hidden", std::nullopt},
                      NameCase{"   ", std::nullopt}, NameCase{"第一章.md", std::nullopt},
                      NameCase{"a..b.md", "Invalid input: Invalid filename: a..b.md"},
                      NameCase{"..", "Invalid input: Invalid filename: .."},
                      NameCase{"a/b", "Invalid input: Invalid filename: a/b"},
                      NameCase{"a\\b", "Invalid input: Invalid filename: a\\b"},
                      NameCase{"a\0b"s, "Invalid input: Invalid filename: a\0b"s},
                      NameCase{"", "Invalid input: Filename cannot be empty"}));

}  // namespace
