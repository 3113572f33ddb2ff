#include <gtest/gtest.h>

#include "test_support.h"

using quillory_test::ProcessOptions;
using quillory_test::run_process;
using quillory_test::TempDir;

namespace {

// Without a display the application cannot be built: start-up ends with 101 and the
// reason, and no window or helper is left behind.
TEST(ShellStartup, NoDisplayIsAFatalBuildError) {
    TempDir home;
    ProcessOptions opts;
    opts.env = {{"HOME", home.path().string()},
                {"XDG_DATA_HOME", (home / "data").string()},
                {"XDG_CACHE_HOME", (home / "cache").string()},
                {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                {"NO_AT_BRIDGE", "1"},
                {"GDK_BACKEND", "x11"}};
    opts.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "PORTABLE"};
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--automation"}}) {
        std::vector<std::string> argv = {QUILLORY_BIN};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const auto r = run_process(argv, opts);
        EXPECT_EQ(r.status, 101) << r.err;
        EXPECT_NE(r.err.find("error while building the application: cannot open the display\n"), std::string::npos)
            << r.err;
        // Start-up reached the application build: the phases before it were logged.
        EXPECT_NE(r.out.find("backend.bindings.ready"), std::string::npos) << r.out;
    }
}

}  // namespace
