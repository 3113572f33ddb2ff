/*
 * Exercises how the data root is settled, and how the built program behaves around it. settle
 * takes the executable's folder and an optional home path. It returns either a config, holding an
 * enabled flag and a data root, or an error string. A portable.dat entry beside the executable
 * moves the root to a data folder there, which is created and checked with write_probe. The Binary
 * fixture copies the real program into a temporary folder so markers and broken data folders can
 * sit beside it, then runs it and checks its exit status, stdout and stderr.
 */
#include <gtest/gtest.h>

#include "services/portable.h"
#include "test_support.h"

using namespace quillory_lib::services::portable;
using quillory_test::TempDir;
namespace fs = std::filesystem;

namespace {

// Without a marker the root sits under the given home, and the executable's folder is left
// untouched, so no data folder may appear there.
TEST(DataRoot, NormalModeIsDotQuilloryInHome) {
    TempDir exe;
    auto cfg = settle(exe.path(), fs::path("/home/writer"));
    ASSERT_TRUE(cfg.has_value());
    EXPECT_FALSE(cfg->enabled);
    EXPECT_EQ(cfg->data_root, fs::path("/home/writer/.quillory"));
    EXPECT_FALSE(fs::exists(exe / "data"));
}

TEST(DataRoot, NoHomeIsFatal) {
    TempDir exe;
    // An absent home and an empty path both count as no home, and each must produce the same fixed
    // message.
    for (auto home : {std::optional<fs::path>{}, std::optional<fs::path>{fs::path()}}) {
        auto cfg = settle(exe.path(), home);
        ASSERT_FALSE(cfg.has_value());
        EXPECT_EQ(cfg.error(), "Cannot determine home directory for Quillory user data");
    }
}

TEST(DataRoot, MarkerFileOrFolderTurnsPortableOn) {
    // The marker is recognised by its name alone, so an empty file and an empty folder must both
    // switch portable mode on.
    for (bool as_folder : {false, true}) {
        TempDir exe;
        if (as_folder) fs::create_directory(exe / "portable.dat");
        else quillory_test::write_file(exe / "portable.dat", "");
        auto cfg = settle(exe.path(), fs::path("/home/writer"));
        ASSERT_TRUE(cfg.has_value()) << cfg.error();
        EXPECT_TRUE(cfg->enabled);
        EXPECT_EQ(cfg->data_root, exe / "data");
        EXPECT_TRUE(fs::is_directory(exe / "data"));
        // The write probe leaves nothing behind.
        EXPECT_TRUE(fs::is_empty(exe / "data"));
    }
}

// A plain file named data blocks creating the folder. The message carries the path and an OS error
// code between the fixed prefix and the advice suffix.
TEST(DataRoot, DataThatIsAFileCannotBeCreated) {
    TempDir exe;
    quillory_test::write_file(exe / "portable.dat", "");
    quillory_test::write_file(exe / "data", "not a folder");
    auto cfg = settle(exe.path(), fs::path("/home/writer"));
    ASSERT_FALSE(cfg.has_value());
    EXPECT_TRUE(cfg.error().starts_with("Portable mode: cannot create data directory at " + (exe / "data").string() + ": "))
        << cfg.error();
    EXPECT_TRUE(cfg.error().ends_with(". Move Quillory out of Program Files or any read-only location."));
    EXPECT_NE(cfg.error().find("(os error "), std::string::npos);
}

// write_probe returns an error string on failure and nothing on success. A missing folder must
// report code 2, and a successful probe must leave the folder empty.
TEST(DataRoot, ProbeReportsMissingFolder) {
    TempDir dir;
    auto err = write_probe(dir / "nope");
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find("(os error 2)"), std::string::npos) << *err;
    EXPECT_FALSE(write_probe(dir.path()).has_value());
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The binary itself: outputs and exit codes.
class Binary : public ::testing::Test {
protected:
    TempDir dir;
    // A copy of the program in its own folder, so a marker can lie beside it.
    fs::path install(const std::string& name = "quillory") {
        const fs::path to = dir / name;
        fs::copy_file(QUILLORY_BIN, to, fs::copy_options::overwrite_existing);
        // Others may enter and run, but not write: the read-only case runs as another user.
        const auto rx = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec;
        // Permissions are tightened only after the copy, and the owner keeps write access, so
        // tests can still place markers beside the program.
        fs::permissions(dir.path(), rx);
        return to;
    }
};

TEST_F(Binary, VersionWinsOverHelp) {
    const std::string bin = QUILLORY_BIN;
    for (auto args : std::vector<std::vector<std::string>>{
             {bin, "-v"}, {bin, "--version"}, {bin, "-h", "-v"}, {bin, "-v", "--help"}, {bin, "x.md", "--version"}}) {
        auto r = quillory_test::run_process(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "quillory 0.2.10\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Binary, HelpIsNamedAfterTheProgramFile) {
    // The usage line and the examples use the name the program was started as, so a copy named qy
    // must print qy.
    const fs::path qy = install("qy");
    auto r = quillory_test::run_process({qy.string(), "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("Quillory v0.2.10\n\nUsage: qy [options] [path ...]\n")) << r.out;
    EXPECT_NE(r.out.find("\nqy -n draft.md\n"), std::string::npos);
}

// The same broken setup that makes a plain launch fail must not stop -v, so the version answer
// comes before the data root is settled.
TEST_F(Binary, VersionAnswersEvenWithABrokenDataRoot) {
    const fs::path bin = install();
    quillory_test::write_file(dir / "portable.dat", "");
    quillory_test::write_file(dir / "data", "file");
    auto r = quillory_test::run_process({bin.string(), "-v"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "quillory 0.2.10\n");
}

TEST_F(Binary, PortableFailuresExit101WithTheirMessage) {
    const fs::path bin = install();
    quillory_test::write_file(dir / "portable.dat", "");
    quillory_test::write_file(dir / "data", "file");
    auto r = quillory_test::run_process({bin.string()});
    // Status 101 marks a data root that cannot be settled, and the message goes to stderr.
    EXPECT_EQ(r.status, 101);
    EXPECT_TRUE(r.err.starts_with("Portable mode: cannot create data directory at " + (dir / "data").string()))
        << r.err;
    EXPECT_EQ(r.out, "");  // nothing is logged before the root is settled
}

TEST_F(Binary, ReadOnlyLocationsAreRefused) {
    // Permission bits do not stop root, so the refusal only shows when the program runs under
    // another uid, and switching uid needs root.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    const int nobody = 65534;
    const fs::path bin = install();
    quillory_test::write_file(dir / "portable.dat", "");

    // The executable's folder refuses a new "data" folder.
    auto r = quillory_test::run_process({bin.string()}, {.env = {{"HOME", dir.path().string()}}, .run_as_uid = nobody});
    EXPECT_EQ(r.status, 101);
    EXPECT_TRUE(r.err.starts_with("Portable mode: cannot create data directory at " + (dir / "data").string() + ": "))
        << r.err;

    // "data" exists but refuses new files.
    fs::create_directory(dir / "data");
    // Copying the parent's mode leaves write access to the owner only, so the other user can enter
    // data but cannot create the probe file, giving error 13.
    fs::permissions(dir / "data", fs::status(dir.path()).permissions());
    r = quillory_test::run_process({bin.string()}, {.env = {{"HOME", dir.path().string()}}, .run_as_uid = nobody});
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.err, "Portable mode: data directory at " + (dir / "data").string() +
                         " is not writable: Permission denied (os error 13). Move Quillory out of Program Files or any "
                         "read-only location.\n");
}

}  // namespace
