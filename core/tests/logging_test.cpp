/*
 * Covers the logging framework in three areas. filter_from_env decisions are checked through a
 * parameterised table of environment strings, targets and levels, and colour_from_env is checked
 * for NO_COLOR-style values. Emitted lines are captured by installing a test sink through
 * install_for_test, which takes a parsed filter, a colour flag and the sink.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "framework/logging.h"

using namespace quillory_lib::logging;

namespace {

struct FilterCase {
    // A null pointer stands for an unset variable, which differs from an empty string: both fall
    // back to the default filter, but only nullptr is reported as "(unset)".
    const char* directives;  // nullptr: variable unset
    const char* target;
    Level level;
    bool passes;
};

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, Decides) {
    const auto& c = GetParam();
    // Judging by the cases, the default lets through up to Debug for any target whose text starts
    // with "quillory", including "quillory_lib::…", and blocks everything else. A variable that
    // fails to parse, such as an unknown level, an empty or spaced target, or non-UTF-8 bytes,
    // falls back to that default.
    const Filter f = filter_from_env(c.directives);
    EXPECT_EQ(f.enabled(c.level, c.target), c.passes)
        << (c.directives ? c.directives : "(unset)") << " " << c.target;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterTable,
    ::testing::Values(
        // The default is a plain text prefix, so module paths pass too.
        FilterCase{nullptr, "quillory::startup", Level::Info, true},
        FilterCase{nullptr, "quillory_lib::commands::file", Level::Info, true},
        FilterCase{nullptr, "quillory_lib::commands::file", Level::Debug, true},
        FilterCase{nullptr, "quillory_lib::x", Level::Trace, false},
        FilterCase{nullptr, "hyper::client", Level::Warn, false},
        FilterCase{"quillory=warn", "quillory::startup", Level::Info, false},
        FilterCase{"quillory=warn", "quillory::startup", Level::Warn, true},
        FilterCase{"info", "anything", Level::Info, true},
        FilterCase{"info,quillory::cli=off", "quillory::cli", Level::Warn, false},
        FilterCase{"info,quillory::cli=off", "quillory::startup", Level::Info, true},
        FilterCase{"quillory=info,quillory_lib::services=debug", "quillory_lib::services::sync", Level::Debug, true},
        FilterCase{"quillory=info,quillory_lib::services=debug", "quillory::startup", Level::Debug, false},
        FilterCase{"QUILLORY=INFO", "QUILLORY", Level::Info, true},
        // One bad directive voids the whole variable.
        FilterCase{"quillory=loud", "quillory::startup", Level::Debug, true},
        FilterCase{"quillory=loud", "other", Level::Error, false},
        FilterCase{"info,=debug", "other", Level::Info, false},
        FilterCase{"info,a b=debug", "other", Level::Info, false},
        FilterCase{"", "quillory::startup", Level::Debug, true},
        FilterCase{"\xff", "quillory::startup", Level::Debug, true}));

TEST(Colour, OnlyNonEmptyNoColorTurnsItOff) {
    EXPECT_TRUE(colour_from_env(nullptr));
    EXPECT_TRUE(colour_from_env(""));
    EXPECT_FALSE(colour_from_env("1"));
    EXPECT_FALSE(colour_from_env("false"));
    EXPECT_TRUE(colour_from_env("\xff"));
}

// The sink may be called from any logging thread, so the captured lines are guarded. Each test
// clears them before installing its own sink.
std::mutex g_lines_mutex;
std::vector<std::string> g_lines;
void capture(std::string_view line) {
    std::lock_guard l(g_lines_mutex);
    g_lines.emplace_back(line);
}

TEST(Emit, PhaseEventsAndEscaping) {
    g_lines.clear();
    // quillory=debug admits the two phase events below, logged at target "quillory::startup", but
    // not "other::lib", so exactly two lines arrive.
    install_for_test(*parse_filter("quillory=debug"), false, capture);
    backend_phase_at("backend.run.begin", 0.0);
    frontend_phase("frontend.error: bad\nINFO forged", 12.5);
    emit(Level::Info, "other::lib", "dropped");
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_NE(g_lines[0].find(" INFO quillory::startup: backend phase phase=\"backend.run.begin\" since_start_ms=0.0"),
              std::string::npos)
        << g_lines[0];
    // The newline in the phase name is escaped as "\n" inside the quoted value, so the text after
    // it cannot appear as a separate forged log line.
    EXPECT_EQ(g_lines[1].find('\n'), std::string::npos);
    EXPECT_NE(g_lines[1].find("frontend phase phase=\"frontend.error: bad\\nINFO forged\" since_start_ms=12.5"),
              std::string::npos)
        << g_lines[1];
}

TEST(Emit, RejectedPhaseCostsNothingAndWritesNothing) {
    g_lines.clear();
    // Phase events are logged below Warn at quillory::startup, so this filter rejects them before
    // any line is built. The second install turns colour on, and the ANSI escape must then show up
    // in the line.
    install_for_test(*parse_filter("quillory::startup=warn"), true, capture);
    backend_phase("backend.setup.begin", std::chrono::steady_clock::now());
    EXPECT_TRUE(g_lines.empty());
    install_for_test(*parse_filter("quillory=debug"), true, capture);
    emit(Level::Warn, "quillory::cli", "coloured");
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_NE(g_lines[0].find("\x1b["), std::string::npos);
}

}  // namespace
