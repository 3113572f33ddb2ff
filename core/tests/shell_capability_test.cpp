/*
 * Tests the resolved ACL table: its size, the entry counts of a few commands, the check that
 * admits a command for a window label, and label_matches, the glob applied to labels. check
 * returns no value when the command is allowed and a refusal message otherwise.
 */
#include <gtest/gtest.h>

#include "lib/capability.h"

using namespace quillory_lib::capability;

namespace {

TEST(Capability, AllowListHasItsCommandsAndEntries) {
    const AllowList& list = resolved_allow_list();
    std::size_t entries = 0;
    // Each key maps to a list of entries, and their sizes are summed; the entry total is larger
    // than the key count because some commands carry several entries.
    for (const auto& [key, e] : list) entries += e.size();
    EXPECT_EQ(list.size(), 105u);
    EXPECT_EQ(entries, 112u);
    EXPECT_EQ(list.at("plugin:dialog|message").size(), 3u);
    EXPECT_EQ(list.at("plugin:process|restart").size(), 2u);
    EXPECT_EQ(list.at("plugin:updater|download_and_install").size(), 2u);
    EXPECT_EQ(list.at("plugin:window|set_title").size(), 1u);
}

TEST(Capability, ChecksCommandAndWindowLabel) {
    const AllowList& list = resolved_allow_list();
    struct Case {
        const char* key;
        const char* label;
        bool allowed;
    };
    // Label matching is anchored at both ends and case-sensitive: Main, mainx and xquillory-1
    // fail. minimize and maximize are refused even though internal_toggle_maximize is allowed.
    const Case cases[] = {
        {"plugin:window|start_dragging", "main", true},
        {"plugin:window|set_title", "main", true},
        {"plugin:window|destroy", "main", true},
        {"plugin:window|internal_toggle_maximize", "main", true},
        {"plugin:window|minimize", "main", false},
        {"plugin:window|maximize", "main", false},
        {"plugin:window|create", "main", false},
        {"plugin:webview|create_webview_window", "main", true},
        {"plugin:shell|execute", "main", false},
        {"plugin:shell|open", "quillory-1734400000000", true},
        {"plugin:dialog|open", "quillory-1734400000000-512", true},
        {"plugin:event|listen", "quillory-", true},
        {"plugin:event|listen", "settings", false},
        {"plugin:event|listen", "Main", false},
        {"plugin:event|listen", "mainx", false},
        {"plugin:event|listen", "xquillory-1", false},
    };
    for (const Case& c : cases) {
        // The last argument is true here; with false, the same allowed command is refused, as the
        // check after the loop shows.
        const auto refused = check(list, c.key, c.label, true);
        EXPECT_EQ(!refused.has_value(), c.allowed) << c.key << " from " << c.label;
        if (refused) {
            EXPECT_EQ(*refused, std::string("Command ") + c.key + " not allowed by ACL");
        }
    }
    // Only the application's own pages hold the capability.
    EXPECT_TRUE(check(list, "plugin:event|listen", "main", false).has_value());
}

TEST(Capability, LabelGlob) {
    struct Case {
        const char* pattern;
        const char* label;
        bool matches;
    };
    // A star matches any run of characters, including none: quillory-* accepts quillory- but not
    // quillory, * accepts the empty label, and a*b*c rejects acb because b must come before c.
    const Case cases[] = {
        {"main", "main", true},     {"main", "main2", false},      {"quillory-*", "quillory-", true},
        {"quillory-*", "quillory-12-3", true}, {"quillory-*", "quillory", false}, {"*-x", "a-b-x", true},
        {"a*b*c", "abxbc", true},   {"a*b*c", "acb", false},       {"*", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(label_matches(c.pattern, c.label), c.matches) << c.pattern << " ~ " << c.label;
}

}  // namespace
