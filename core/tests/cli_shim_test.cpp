// The command-line shim: its status against the shipped copy, installing it without ever
// losing the previous one, and the shipped script starting the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "commands/cli_shim.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace quillory_lib;
using namespace quillory_lib::commands::cli_shim;
using quillory_test::read_file;
using quillory_test::TempDir;
using quillory_test::write_file;

namespace {

// These are the bytes of the shipped shim; the tests compare installed copies against them.
constexpr const char* kShipped = "#!/bin/sh\nexec /opt/quillory \"$@\"\n";

// Members initialise in declaration order, so dir must stay first, because resources, source and
// install are all built from it. The constructor writes the shipped shim at source.
struct Fixture {
    TempDir dir;
    fs::path resources = dir / "app";
    fs::path source = resources / "bundled-cli" / "quillory";
    fs::path install = install_path_under(dir / "home");
    Fixture() { write_file(source, kShipped); }
};

}  // namespace

TEST(CliShim, InstallPathIsUnderTheHomeFoldersLocalBin) {
    EXPECT_EQ(install_path_under("/home/ann"), fs::path("/home/ann/.local/bin/quillory"));
}

TEST(CliShim, ResourcesThatCannotBeFoundFailBothCommandsAndInstallNothing) {
    Fixture f;
    // status_at takes the result of looking up the resource folder. A lookup error comes back with
    // the "could not locate resource dir" prefix added.
    auto no_dir = status_at(std::unexpected(std::string("No such file or directory (os error 2)")), f.install);
    ASSERT_FALSE(no_dir);
    EXPECT_EQ(no_dir.error().to_string(), "could not locate resource dir: No such file or directory (os error 2)");

    // With the shipped shim removed, both status and install report FileNotFound for its path.
    fs::remove(f.source);
    for (auto result : {status_at(f.resources, f.install), install_at(f.resources, f.install)}) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, AppError::Kind::FileNotFound);
        EXPECT_EQ(result.error().to_string(), "File not found: " + f.source.string());
    }
    // Install fails before it creates .local/bin.
    EXPECT_FALSE(fs::exists(f.install.parent_path()));
}

TEST(CliShim, InstallCopiesTheShippedShimExecutable) {
    Fixture f;
    auto before = status_at(f.resources, f.install);
    ASSERT_TRUE(before);
    // The fields compare in this order: install path, installed, up_to_date, source path. Nothing
    // is installed yet, so both flags are false.
    EXPECT_EQ(*before, (CliShimStatus{f.install.string(), false, false, f.source.string()}));

    auto after = install_at(f.resources, f.install);
    ASSERT_TRUE(after) << after.error().to_string();
    EXPECT_EQ(*after, (CliShimStatus{f.install.string(), true, true, f.source.string()}));
    EXPECT_EQ(read_file(f.install), kShipped);
    struct stat st{};
    ASSERT_EQ(stat(f.install.c_str(), &st), 0);
    // The installed copy gets mode 0755.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.install.parent_path()), fs::directory_iterator()), 1);
}

TEST(CliShim, StatusOfWhatIsAtTheInstallPath) {
    struct Case {
        const char* what;
        std::function<void(const Fixture&)> place;
        bool up_to_date;
    };
    // Every case counts as installed. A regular file is up to date when its bytes match. A link is
    // up to date only when it resolves to the shipped shim itself, so a link to an equal copy
    // elsewhere or a dangling link is not.
    const std::vector<Case> cases = {
        {"a copy that differs by one byte", [](const Fixture& f) { write_file(f.install, std::string(kShipped) + " "); }, false},
        {"an equal copy", [](const Fixture& f) { write_file(f.install, kShipped); }, true},
        {"an absolute link to the shipped shim", [](const Fixture& f) {
             fs::create_directories(f.install.parent_path());
             fs::create_symlink(f.source, f.install);
         }, true},
        {"a relative link to the shipped shim", [](const Fixture& f) {
             fs::create_directories(f.install.parent_path());
             // A relative link target resolves against the link's own folder, so this still points
             // at the shipped shim.
             fs::create_symlink(fs::relative(f.source, f.install.parent_path()), f.install);
         }, true},
        {"a link to another file with the same bytes", [](const Fixture& f) {
             write_file(f.dir / "other", kShipped);
             fs::create_directories(f.install.parent_path());
             fs::create_symlink(f.dir / "other", f.install);
         }, false},
        {"a dangling link", [](const Fixture& f) {
             fs::create_directories(f.install.parent_path());
             fs::create_symlink(f.dir / "gone", f.install);
         }, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        c.place(f);
        auto status = status_at(f.resources, f.install);
        ASSERT_TRUE(status) << c.what;
        EXPECT_TRUE(status->installed) << c.what;
        EXPECT_EQ(status->up_to_date, c.up_to_date) << c.what;
    }
}

TEST(CliShim, InstallReplacesALinkInsteadOfWritingThroughIt) {
    Fixture f;
    write_file(f.dir / "someone-elses-script", "keep me\n");
    fs::create_directories(f.install.parent_path());
    fs::create_symlink(f.dir / "someone-elses-script", f.install);

    // The link itself is replaced by a regular file, and the file it pointed at keeps its bytes.
    auto after = install_at(f.resources, f.install);
    ASSERT_TRUE(after) << after.error().to_string();
    EXPECT_TRUE(after->up_to_date);
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(f.install)));
    EXPECT_EQ(read_file(f.dir / "someone-elses-script"), "keep me\n");
}

TEST(CliShim, AFailedCopyKeepsWhatWasThereAndNamesThePath) {
    Fixture f;
    // A folder of the shim's name cannot be replaced by a file.
    fs::create_directories(f.install / "inside");
    auto result = install_at(f.resources, f.install);
    ASSERT_FALSE(result);
    // The error names the target path and the system message. The folder and its contents survive,
    // and no other entry appears beside it.
    EXPECT_EQ(result.error().to_string(), "could not copy shim to " + f.install.string() + ": Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(f.install / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(f.install.parent_path()), fs::directory_iterator()), 1);

    // A folder that cannot be made names itself.
    Fixture g;
    // A plain file at home/.local blocks creating .local/bin, which fails with ENOTDIR.
    write_file(g.dir / "home" / ".local", "a file where the folder should be");
    auto blocked = install_at(g.resources, g.install);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().to_string(),
              "could not create install directory " + g.install.parent_path().string() + ": Not a directory (os error 20)");
}

TEST(CliShim, TheBuiltShimStartsThisProgramWithItsArgumentsAsGiven) {
    // QUILLORY_BIN is the built program's path, and the built shim is expected in bundled-cli
    // beside it.
    const fs::path shim = fs::path(QUILLORY_BIN).parent_path() / "bundled-cli" / "quillory";
    ASSERT_TRUE(fs::exists(shim));
    auto version = quillory_test::run_process({shim.string(), "--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    // Checks only that the version output contains "0.".
    EXPECT_NE(version.out.find("0."), std::string::npos) << version.out;

    // The same script pointing at a recorder: arguments with blanks and quotes arrive whole.
    TempDir dir;
    std::string text = read_file(shim);
    const std::string bin = QUILLORY_BIN;
    // Swaps the program path inside the built script for the recorder, leaving the rest of the
    // script as built.
    text.replace(text.find(bin), bin.size(), (dir / "recorder").string());
    write_file(dir / "recorder", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    write_file(dir / "shim", text);
    fs::permissions(dir / "recorder", fs::perms::owner_all);
    fs::permissions(dir / "shim", fs::perms::owner_all);
    // The blank, the quotes and the empty argument must each arrive as one argument; the empty one
    // prints as "[]".
    auto run = quillory_test::run_process({(dir / "shim").string(), "my book/ch 1.md", "it's \"here\"", ""});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "[my book/ch 1.md]\n[it's \"here\"]\n[]\n");
}
