/*
 * Exercises atomic_write, which saves by writing a sibling named with a .quillory-tmp suffix and
 * renaming it over the target, against the cases that could leave a half-written or lost file:
 * stale or planted temporary names, symbolic links, permission bits, a rename onto a directory, a
 * file-size limit, a full disk, a killed writer and concurrent writers. Several tests run the save
 * in a forked child through in_child, so resource limits, signal dispositions and mount namespaces
 * change only the child. The parent then reads back what the child left behind. Most tests also
 * confirm that the temporary name is gone afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/atomic_write.h"
#include "test_support.h"

namespace fs = std::filesystem;
using quillory_lib::services::atomic_write::atomic_write;
using quillory_test::read_file;
using quillory_test::TempDir;
using quillory_test::write_file;

namespace {

// Fills size bytes with fill, then puts '<' first and '>' last, so a truncated or spliced copy
// shows up in a comparison; pattern('o', 4) gives "<oo>". Size must be at least 1, since front()
// and back() need a character.
std::string pattern(char fill, size_t size) {
    std::string s(size, fill);
    s.front() = '<';
    s.back() = '>';
    return s;
}

// Masks st_mode with 07777 to keep only the permission, setuid, setgid and sticky bits, so the
// file-type bits do not spoil comparisons with values such as 0640.
mode_t mode_of(const fs::path& p) {
    struct stat st;
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST(AtomicWrite, ReplacesAndCreatesThroughTheTemporaryName) {
    TempDir dir;
    const fs::path target = dir / "ch1.md";
    ASSERT_TRUE(atomic_write(target.string(), "first"));
    EXPECT_EQ(read_file(target), "first");
    // Saving an empty string must still replace the content rather than leave the previous text.
    ASSERT_TRUE(atomic_write(target.string(), ""));
    EXPECT_EQ(read_file(target), "");
    // The temporary name is the target plus .quillory-tmp, and a successful save must have renamed
    // it away.
    EXPECT_FALSE(fs::exists(dir / "ch1.md.quillory-tmp"));

    // A stale temporary file, even a link planted under that name, is replaced, not followed.
    write_file(dir / "elsewhere.md", "keep");
    fs::create_symlink(dir / "elsewhere.md", dir / "ch1.md.quillory-tmp");
    ASSERT_TRUE(atomic_write(target.string(), "second"));
    EXPECT_EQ(read_file(target), "second");
    // The link's destination still holds its text, so the save did not write through the planted
    // name.
    EXPECT_EQ(read_file(dir / "elsewhere.md"), "keep");
    // The rename put a regular file at the target, not the planted link.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_FALSE(fs::exists(dir / "ch1.md.quillory-tmp"));
}

TEST(AtomicWrite, KeepsModeOfExistingFilesAndUmaskForNewOnes) {
    TempDir dir;
    const fs::path target = dir / "private.md";
    write_file(target, "old");
    // The existing file gets 0640, and the save must carry that mode over to the replacement file.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(atomic_write(target.string(), "new"));
    EXPECT_EQ(mode_of(target), 0640u);

    // Under umask 027, 0666 & ~027 = 0640, which is what the new file is expected to have. The old
    // mask is restored at once so later tests are unaffected.
    const mode_t old_mask = ::umask(027);
    ASSERT_TRUE(atomic_write((dir / "fresh.md").string(), "x"));
    ::umask(old_mask);
    EXPECT_EQ(mode_of(dir / "fresh.md"), 0640u);
}

TEST(AtomicWrite, WritesThroughSymbolicLinksAndKeepsThem) {
    TempDir dir;
    fs::create_directories(dir / "real");
    fs::create_directories(dir / "links");
    write_file(dir / "real" / "book.md", "old");
    // A relative link to an absolute link to the file.
    fs::create_symlink(dir / "real" / "book.md", dir / "real" / "abs-link.md");
    fs::create_symlink("../real/abs-link.md", dir / "links" / "book.md");

    // The save resolves both hops, relative then absolute, down to the real file. Both links must
    // survive as links, and the relative link's target text must be unchanged.
    ASSERT_TRUE(atomic_write((dir / "links" / "book.md").string(), "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "links" / "book.md"));
    EXPECT_TRUE(fs::is_symlink(dir / "real" / "abs-link.md"));
    EXPECT_EQ(fs::read_symlink(dir / "links" / "book.md"), "../real/abs-link.md");
    EXPECT_EQ(read_file(dir / "real" / "book.md"), "new");
    EXPECT_FALSE(fs::exists(dir / "links" / "book.md.quillory-tmp"));

    // A dangling link gets its file created where it points.
    fs::create_symlink("made.md", dir / "real" / "dangling.md");
    // The link text made.md is relative to the link's own directory, so the new file is expected
    // in real/, not in the working directory.
    ASSERT_TRUE(atomic_write((dir / "real" / "dangling.md").string(), "made"));
    EXPECT_TRUE(fs::is_symlink(dir / "real" / "dangling.md"));
    EXPECT_EQ(read_file(dir / "real" / "made.md"), "made");

    // A loop cannot be written.
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    // On Linux, errno 40 is ELOOP, too many levels of symbolic links. Only that code is checked
    // within the message.
    const auto r = atomic_write((dir / "loop-a").string(), "x");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().to_string().find("(os error 40)"), std::string::npos) << r.error().to_string();
}

TEST(AtomicWrite, FailedRenameLeavesTargetAndNoTemporaryFile) {
    TempDir dir;
    const fs::path target = dir / "folder.md";
    // A non-empty directory at the target name lets the temporary file be written but makes the
    // final rename fail with EISDIR, errno 21.
    fs::create_directories(target / "inside");
    const auto r = atomic_write(target.string(), "text");
    ASSERT_FALSE(r);
    // The message names the operation and both paths, then the system text and the errno.
    EXPECT_EQ(r.error().to_string(), "rename " + target.string() + ".quillory-tmp -> " + target.string() +
                                         ": Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    // After the failed rename, the directory is untouched and the temporary file has been removed.
    EXPECT_FALSE(fs::exists(target.string() + ".quillory-tmp"));

    // A missing parent directory fails earlier, while the temporary file is being written, with
    // ENOENT (errno 2).
    const auto missing = atomic_write((dir / "no-such-folder" / "a.md").string(), "text");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(),
              "write " + (dir / "no-such-folder" / "a.md.quillory-tmp").string() + ": No such file or directory (os error 2)");
}

// Runs `fn` in a child process; returns the wait status and what the child wrote to `report`.
template <class Fn>
std::pair<int, std::string> in_child(Fn fn) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    // The child uses only the write end. _exit ends the forked copy of the test runner without
    // running destructors or atexit handlers.
    if (pid == 0) {
        ::close(fds[0]);
        const std::string report = fn();
        [[maybe_unused]] auto n = ::write(fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has already closed its write end. Without that, read would never see end-of-file
    // while this process still held the pipe open.
    std::string out;
    char buf[512];
    // Reads until end-of-file, which comes when the child exits or is killed. A child killed
    // before writing yields an empty string.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    // Reaping the child yields the status that tells a normal exit apart from a death by signal.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {status, out};
}

TEST(AtomicWrite, FileSizeLimitMidWriteLeavesOldFileWhole) {
    TempDir dir;
    const fs::path target = dir / "novel.md";
    const std::string old_text = pattern('o', 1000);
    write_file(target, old_text);
    const std::string tmp = target.string() + ".quillory-tmp";

    // The write fails with EFBIG when the signal is ignored...
    auto [status, report] = in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The 16 KiB file-size limit is far below the 256 KiB being saved, so writing the
        // temporary file crosses it partway through.
        rlimit lim{16 * 1024, 16 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        auto r = atomic_write(target.string(), pattern('n', 256 * 1024));
        return r ? std::string("ok") : r.error().to_string();
    });
    EXPECT_TRUE(WIFEXITED(status));
    // With SIGXFSZ ignored, the oversized write returns EFBIG (errno 27) and the child exits
    // normally. The old 1000-byte text stays intact and the temporary file is cleaned up.
    EXPECT_EQ(report, "write " + tmp + ": File too large (os error 27)");
    EXPECT_EQ(read_file(target), old_text);
    EXPECT_FALSE(fs::exists(tmp));

    // ...and the process dies of it when it is not.
    auto [killed, nothing] = in_child([&] {
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit lim{16 * 1024, 16 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        auto r = atomic_write(target.string(), pattern('n', 256 * 1024));
        return std::string(r ? "ok" : "failed");
    });
    // With the default disposition, SIGXFSZ kills the child mid-write, so it reports nothing. The
    // target still holds the old text because the rename never ran.
    EXPECT_TRUE(WIFSIGNALED(killed));
    EXPECT_EQ(nothing, "");
    EXPECT_EQ(read_file(target), old_text);
    // The next save consumes what the dead one left behind.
    ASSERT_TRUE(atomic_write(target.string(), "after"));
    EXPECT_EQ(read_file(target), "after");
    EXPECT_FALSE(fs::exists(tmp));
}

TEST(AtomicWrite, FullDiskLeavesOldFileWhole) {
    TempDir dir;
    const fs::path mount_point = dir / "small";
    fs::create_directories(mount_point);
    const fs::path target = mount_point / "novel.md";
    // The 8 KiB of old text fits in the 64 KiB tmpfs, while the 256 KiB save cannot.
    const std::string old_text = pattern('o', 8 * 1024);
    // A 64 KiB file system of its own, in a mount namespace that ends with the child.
    auto [status, report] = in_child([&]() -> std::string {
        // unshare gives the child its own mount namespace, and marking / recursively private keeps
        // the tmpfs mount from propagating outward. Mounting needs privileges, so any failure
        // returns "no mount" and the test is skipped.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0)
            return "no mount";
        write_file(target, old_text);
        const auto r = atomic_write(target.string(), pattern('n', 256 * 1024));
        // All three findings come back as one string joined by |, because the small file system
        // disappears with the child's namespace and the parent cannot inspect it.
        return (r ? std::string("saved") : r.error().to_string()) + "|" + (read_file(target) == old_text ? "old" : "changed") +
               "|" + (fs::exists(target.string() + ".quillory-tmp") ? "tmp" : "no tmp");
    });
    if (report == "no mount") GTEST_SKIP() << "cannot mount a small file system here";
    EXPECT_EQ(report, "write " + target.string() + ".quillory-tmp: No space left on device (os error 28)|old|no tmp");
}

TEST(AtomicWrite, KilledWriterLeavesOldOrNewNeverPartial) {
    TempDir dir;
    const fs::path target = dir / "chapter.md";
    std::vector<std::string> versions;
    // Eight versions, each 512 KiB plus the character's code, so every version differs in size as
    // well as content.
    for (char c : std::string("abcdefgh")) versions.push_back(pattern(c, 512 * 1024 + static_cast<size_t>(c)));
    const std::set<std::string> allowed(versions.begin(), versions.end());

    // Kill within a few saves' time, measured here, so the kills land mid-save however loaded the machine is.
    const auto t0 = std::chrono::steady_clock::now();
    // Saving every version once measures the average save time and leaves a complete file at the
    // target.
    for (const auto& v : versions) ASSERT_TRUE(atomic_write(target.string(), v));
    const auto per_save = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0) /
                          versions.size();
    // The kill window is three average saves, but at least 1000 microseconds. For example, 8 saves
    // in 40 ms give 5000 µs per save and a 15000 µs window.
    const auto window = static_cast<useconds_t>(std::max<int64_t>(per_save.count() * 3, 1000));

    // A fixed seed makes the sleep times repeat from run to run.
    std::mt19937 rng(20261217);
    int saw_old = 0, saw_new = 0;
    for (int round = 0; round < 150; ++round) {
        const size_t first = static_cast<size_t>(round) % versions.size();
        const std::string& old_text = versions[first];
        ASSERT_TRUE(atomic_write(target.string(), old_text));
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child saves the following versions in an endless loop until SIGKILL arrives, so
            // it never returns into the parent's test code.
            for (size_t i = first + 1;; ++i) (void)atomic_write(target.string(), versions[i % versions.size()]);
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(0, window)(rng));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string now = read_file(target);
        // Content outside the eight versions would mean a partial or mixed file became visible at
        // the target.
        ASSERT_TRUE(allowed.count(now)) << "round " << round << ": partial file of " << now.size() << " bytes";
        (now == old_text ? saw_old : saw_new)++;
    }
    // The kills landed both before and after renames.
    EXPECT_GT(saw_old, 0);
    EXPECT_GT(saw_new, 0);
}

TEST(AtomicWrite, ConcurrentSavesOfOneTargetNeverMix) {
    TempDir dir;
    const fs::path target = dir / "shared.md";
    std::vector<std::string> versions;
    // Every version here has the same size, so only content tells them apart.
    for (char c : std::string("pqrstuvw")) versions.push_back(pattern(c, 256 * 1024));
    const std::set<std::string> allowed(versions.begin(), versions.end());

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (const auto& v : versions)
        threads.emplace_back([&, v] {
            for (int i = 0; i < 10; ++i)
                if (!atomic_write(target.string(), v)) ++failures;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // The final file must be exactly one whole version.
    EXPECT_TRUE(allowed.count(read_file(target)));
    EXPECT_FALSE(fs::exists(target.string() + ".quillory-tmp"));
}

}  // namespace
