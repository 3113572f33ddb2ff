// The sync run against real WebDAV servers on loopback: rclone serve webdav (also under
// a base path) and Apache's mod_dav_fs, whose listings put the DAV properties under other
// namespace prefixes; and, for what no real server shows on demand, a raw loopback
// server: a download cut off midway. Plus the pieces the run is built from: the
// listing reader, href resolution, dates, the path rules and the local scan.
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "commands/sync.h"
#include "fake_server.h"
#include "rclone_server.h"
#include "services/child_process/child_process.h"
#include "services/credential_store/credential_store.h"
#include "services/portable.h"
#include "services/sync/config_store.h"
#include "services/sync/run.h"
#include "services/webdav.h"
#include "test_support.h"

namespace fs = std::filesystem;
namespace cs = quillory_lib::services::credential_store;
namespace qsync = quillory_lib::services::sync;
namespace webdav = quillory_lib::services::webdav;
namespace cp = quillory_lib::services::child_process;
using quillory_test::accepts;
using quillory_test::free_port;
using quillory_test::Rclone;
using quillory_test::read_file;
using quillory_test::TempDir;
using quillory_test::write_file;

namespace {

// Apache with mod_dav_fs serving a folder, from its own configuration in a temporary
// folder, as one foreground process. Started by root (as in a container) it drops to
// nobody, so the folders it must write to are opened to everyone.
class Apache {
public:
    // Picks a free port, writes a configuration into the work folder and starts apache2 with it,
    // then polls the port up to 200 times at 25 ms, about five seconds in all, before returning.
    // The folders must already exist: open_up only widens the directories it finds at this moment.
    Apache(const fs::path& root, const fs::path& work) : port_(free_port()) {
        fs::create_directories(work / "lock");
        // Only a root process gets the permission widening below and the User/Group lines in the
        // configuration.
        const bool as_root = ::geteuid() == 0;
        if (as_root) {
            open_up(root);
            open_up(work);
            // The temporary folder that holds both.
            for (const fs::path& p : {root.parent_path(), work.parent_path()}) {
                // Adds only execute bits, so the server's user can pass through the temporary
                // folder to reach the served tree and the work folder without being able to list
                // it.
                fs::permissions(p, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
            }
        }
        const std::string modules = "/usr/lib/apache2/modules/";
        std::ofstream conf(work / "httpd.conf");
        conf << "ServerRoot \"" << work.string() << "\"\n"
             << "ServerName 127.0.0.1\n"
             << "Listen 127.0.0.1:" << port_ << "\n";
        // Each name becomes a line such as "LoadModule dav_module <modules>mod_dav.so". The event
        // MPM runs the server, authz_core provides "Require all granted", and dav with dav_fs
        // serve the DocumentRoot over WebDAV.
        for (const char* m : {"mpm_event", "authz_core", "dav", "dav_fs"}) {
            conf << "LoadModule " << m << "_module " << modules << "mod_" << m << ".so\n";
        }
        // Only a root process can switch to another user. Without root, these lines stay out and
        // the server keeps the test's own user.
        if (as_root) conf << "User nobody\nGroup nogroup\n";
        conf << "PidFile \"" << (work / "httpd.pid").string() << "\"\n"
             << "ErrorLog \"" << (work / "error.log").string() << "\"\n"
             << "DavLockDB \"" << (work / "lock" / "DavLock").string() << "\"\n"
             << "DocumentRoot \"" << root.string() << "\"\n"
             << "<Directory \"" << root.string() << "\">\n  Dav On\n  Require all granted\n</Directory>\n";
        // The file must be complete on disk before apache2 reads it at spawn time.
        conf.close();
        // -X keeps apache2 in one foreground process, so the child held here is the server itself
        // rather than a launcher that exits.
        auto child = cp::Child::spawn({.program = "/usr/sbin/apache2", .args = {"-f", (work / "httpd.conf").string(), "-X"}},
                                      cp::Stdin::Null);
        if (!child) throw std::runtime_error("apache2: " + child.error().text());
        child_ = std::make_unique<cp::Child>(std::move(*child));
        // The loop ends after its 200 tries whether or not the port accepts.
        for (int i = 0; i < 200 && !accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The trailing slash makes this the WebDAV root the sync is configured with.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // Adds every permission bit to the folder and to each directory below it. Files keep their
    // modes, and only directories get widened, which is what lets the server's user create new
    // files in them.
    static void open_up(const fs::path& dir) {
        fs::permissions(dir, fs::perms::all, fs::perm_options::add);
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            if (e.is_directory()) fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
        }
    }

private:
    // Loopback port from free_port, used in both the Listen line and url().
    int port_;
    // Owns the apache2 process for as long as this object lives.
    std::unique_ptr<cp::Child> child_;
};

// Sets a file's modification time to a Unix time in whole seconds, converted through the system
// clock.
void set_mtime(const fs::path& path, int64_t seconds) {
    fs::last_write_time(path, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{seconds}}));
}

// Current Unix time in whole seconds, used for setting and comparing modification times.
int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Each test gets a project folder "Book" and a folder the servers serve, both inside one temporary
// folder. Sync data and credentials are redirected so nothing escapes that folder.
class SyncRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the program's data root into the temporary folder, which is where the project's
        // sync state is kept.
        quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = dir.path() / "data"});
        // Keeps passwords in memory for the test. TearDown removes the store again.
        cs::install_credential_store(std::make_shared<cs::MemoryCredentialStore>());
        fs::create_directories(project);
        fs::create_directories(served);
    }
    void TearDown() override { cs::install_credential_store(nullptr); }

    // Saves an enabled sync configuration with user "u". A second call replaces the password,
    // which is how the failed-listing test switches to a wrong one.
    void configure(const std::string& url, const std::string& password = "p") {
        ASSERT_TRUE(qsync::save_sync_config(project.string(),
                                            {.enabled = true, .webdav_url = url, .username = "u", .password = password})
                        .has_value());
    }
    // On a failed sync_now, this records a test failure and returns an empty status, so the
    // caller's checks still run.
    qsync::SyncStatus run() {
        auto status = qsync::sync_now(project.string());
        EXPECT_TRUE(status.has_value());
        return status.value_or(qsync::SyncStatus{});
    }
    // The server-side file for a project path, under "quillory/<project folder name>/" in the
    // served tree. The sync uses this layout on the server, e.g. "a.md" maps to
    // served/quillory/Book/a.md.
    fs::path remote(const std::string& rel) const { return served / "quillory" / project.filename() / rel; }
    fs::path state_path() const { return qsync::project_sync_dir(project.string()) / "sync-state.json"; }

    // Declared before project and served so it is constructed first, since both of them are built
    // from its path.
    TempDir dir;
    fs::path project = dir.path() / "Book";
    fs::path served = dir.path() / "served";
};

// Without configure the project is not enabled. The run reports that as its one error, and no
// state file appears.
TEST_F(SyncRun, DisabledMakesNoRequest) {
    auto status = qsync::sync_now(project.string());
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (qsync::SyncStatus{.errors = {"Sync is not enabled"}}));
    EXPECT_FALSE(fs::exists(state_path()));
}

TEST_F(SyncRun, FirstSyncBothWaysThenEditsOnEachSide) {
    Rclone server(served);
    configure(server.url());
    write_file(project / "a.md", "local a");
    write_file(project / "part/b.md", "local b");
    write_file(project / ".quillory/project.toml", "x");
    write_file(project / "img.png", "png");
    write_file(remote("r.md"), "remote r");
    write_file(remote("deep/er/s.txt"), "remote s");

    auto first = run();
    EXPECT_EQ(first.errors, std::vector<std::string>{});
    EXPECT_EQ(first.files_uploaded, 2u);
    EXPECT_EQ(first.files_downloaded, 2u);
    ASSERT_TRUE(first.last_sync.has_value());
    EXPECT_EQ(read_file(remote("a.md")), "local a");
    EXPECT_EQ(read_file(remote("part/b.md")), "local b");
    EXPECT_EQ(read_file(project / "r.md"), "remote r");
    EXPECT_EQ(read_file(project / "deep/er/s.txt"), "remote s");
    EXPECT_FALSE(fs::exists(remote(".quillory")));
    EXPECT_FALSE(fs::exists(remote("img.png")));
    EXPECT_TRUE(fs::exists(state_path()));

    // An edit on this side is newer than the server's copy: uploaded.
    write_file(project / "a.md", "local a, edited");
    // 100 s ahead of now, so this copy is later than both the recorded time and the server's copy
    // from the first run.
    set_mtime(project / "a.md", now() + 100);
    // An edit on the server, later than anything here: downloaded.
    write_file(remote("r.md"), "remote r, edited");
    // 1000 s ahead, so the server's copy is later than any time on this side.
    set_mtime(remote("r.md"), now() + 1000);
    auto second = run();
    EXPECT_EQ(second.errors, std::vector<std::string>{});
    EXPECT_EQ(read_file(remote("a.md")), "local a, edited");
    EXPECT_EQ(read_file(project / "r.md"), "remote r, edited");
}

// A file changed on both sides since the last sync moves in neither direction. Repeating the run
// shows the conflict stays: no transfer, both texts kept, and the recorded time unchanged.
TEST_F(SyncRun, TwoSidedEditStaysAConflictWithBothTextsKept) {
    Rclone server(served);
    configure(server.url());
    // One clock reading: a slow first run must not move the time the state recorded.
    const int64_t recorded = now() - 1000;
    write_file(project / "ch.md", "base");
    // The first run records this exact time. Both later edits are dated after it: 50 s later here
    // and 500 s later on the server.
    set_mtime(project / "ch.md", recorded);
    run();

    write_file(project / "ch.md", "mine");
    set_mtime(project / "ch.md", recorded + 50);
    write_file(remote("ch.md"), "theirs");
    set_mtime(remote("ch.md"), recorded + 500);

    for (int i = 0; i < 2; ++i) {
        auto status = run();
        EXPECT_EQ(status.errors, std::vector<std::string>{}) << "run " << i;
        EXPECT_EQ(status.files_uploaded + status.files_downloaded, 0u) << "run " << i;
        EXPECT_EQ(read_file(project / "ch.md"), "mine") << "run " << i;
        EXPECT_EQ(read_file(remote("ch.md")), "theirs") << "run " << i;
    }
    const auto state = qsync::load_sync_state(project.string());
    ASSERT_TRUE(state.file_mod_times.contains("ch.md"));
    // The recorded time is still the first run's, so the next run still sees both sides as
    // changed.
    EXPECT_EQ(state.file_mod_times.at("ch.md"), static_cast<uint64_t>(recorded));
}

// A deletion is not carried over. The side that still has the file sends it back.
TEST_F(SyncRun, ADeletedFileComesBackFromTheOtherSide) {
    Rclone server(served);
    configure(server.url());
    write_file(project / "keep.md", "k");
    write_file(project / "gone-here.md", "g1");
    write_file(project / "gone-there.md", "g2");
    run();
    fs::remove(project / "gone-here.md");
    fs::remove(remote("gone-there.md"));
    auto status = run();
    EXPECT_EQ(status.errors, std::vector<std::string>{});
    EXPECT_EQ(read_file(project / "gone-here.md"), "g1");
    EXPECT_EQ(read_file(remote("gone-there.md")), "g2");
}

// Spaces, non-ASCII and URL delimiters in the project's and the files' names, on a server
// with and without a base path: every listed file maps back onto the same local file.
TEST_F(SyncRun, NamesWithSpacesAndChineseUnderABasePath) {
    // Each pass reassigns the fixture's project and served paths, so remote() and configure()
    // follow the new folders. The sync state data root from SetUp stays in the fixture's folder.
    for (const std::string base : {"", "/dav"}) {
        SCOPED_TRACE("base path '" + base + "'");
        TempDir other;
        project = other.path() / "我的 Book";
        served = other.path() / "served";
        fs::create_directories(project);
        Rclone server(served, base);
        configure(server.url());
        write_file(project / "第一部 Part One/章 1.md", "一");
        // "%", "#", "?" and "&" must be escaped in the request address and decoded back from the
        // listing.
        write_file(project / "100% & #1?.md", "odd");
        write_file(remote("远方/来信 2.md"), "信");

        auto first = run();
        EXPECT_EQ(first.errors, std::vector<std::string>{});
        EXPECT_EQ(first.files_uploaded, 2u);
        EXPECT_EQ(first.files_downloaded, 1u);
        EXPECT_EQ(read_file(remote("第一部 Part One/章 1.md")), "一");
        EXPECT_EQ(read_file(remote("100% & #1?.md")), "odd");
        EXPECT_EQ(read_file(project / "远方/来信 2.md"), "信");

        // The second run reads the same names back: nothing lands in a wrong folder.
        fs::remove(project / "第一部 Part One/章 1.md");
        auto second = run();
        EXPECT_EQ(second.errors, std::vector<std::string>{});
        EXPECT_EQ(read_file(project / "第一部 Part One/章 1.md"), "一");
        // A "quillory" or "dav" folder here would mean a listed href was not stripped of the base
        // path and remote root.
        EXPECT_FALSE(fs::exists(project / "quillory"));
        EXPECT_FALSE(fs::exists(project / "dav"));
        size_t files = 0;
        // Counts files, not folders: the two uploaded plus the one downloaded make 3.
        for (const auto& e : fs::recursive_directory_iterator(project)) files += e.is_regular_file();
        EXPECT_EQ(files, 3u);
    }
}

// A PROPFIND rejected with 401 ends the run before any transfer. b.md stays local, no last_sync is
// reported, and the state file keeps its bytes.
TEST_F(SyncRun, AFailedListingLeavesTheStateFileAsItWas) {
    Rclone server(served);
    configure(server.url());
    write_file(project / "a.md", "a");
    run();
    const std::string before = read_file(state_path());

    configure(server.url(), "wrong");
    write_file(project / "b.md", "b");
    auto status = run();
    ASSERT_EQ(status.errors.size(), 1u);
    // The error names the collection URL without a trailing slash: the configured URL followed by
    // "quillory/Book".
    EXPECT_EQ(status.errors[0], "Failed to list remote: WebDAV PROPFIND " + server.url() + "quillory/Book returned 401 Unauthorized");
    EXPECT_FALSE(status.last_sync.has_value());
    EXPECT_EQ(read_file(state_path()), before);
    EXPECT_FALSE(fs::exists(remote("b.md")));
}

// "out" is a directory link inside the project pointing outside it. The download through it is
// refused with a path error, and nothing appears in the outside folder.
TEST_F(SyncRun, NeverWritesThroughALinkOutOfTheProject) {
    Rclone server(served);
    configure(server.url());
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, project / "out");
    write_file(remote("out/x.md"), "payload");
    auto status = run();
    EXPECT_EQ(status.errors, std::vector<std::string>{"Download out/x.md: Path not allowed: out/x.md"});
    EXPECT_FALSE(fs::exists(outside / "x.md"));
}

// "****" stands for the password already saved. With no project it is sent as typed and fails.
// With the project folder given, the stored "p" is used and succeeds.
TEST_F(SyncRun, ConnectionTestUsesTheStoredPasswordBehindTheMask) {
    Rclone server(served);
    configure(server.url(), "p");
    const std::string p = project.string();
    EXPECT_EQ(quillory_lib::commands::sync::test_sync_connection(server.url(), "u", "p", std::nullopt), true);
    EXPECT_EQ(quillory_lib::commands::sync::test_sync_connection(server.url(), "u", "bad", std::nullopt), false);
    EXPECT_EQ(quillory_lib::commands::sync::test_sync_connection(server.url(), "u", "****", std::nullopt), false);
    EXPECT_EQ(quillory_lib::commands::sync::test_sync_connection(server.url(), "u", "****", p), true);
    // Nothing listens on port 1, so this yields an error rather than false.
    auto unreachable = quillory_lib::commands::sync::test_sync_connection("http://127.0.0.1:1/", "u", "p", std::nullopt);
    ASSERT_FALSE(unreachable.has_value());
    EXPECT_TRUE(unreachable.error().to_string().starts_with("WebDAV connection test failed: ")) << unreachable.error().to_string();
}

// An answer from a raw server: one canned multistatus for every PROPFIND, 201 for MKCOL,
// and what `get` gives for a GET.
std::string http(const std::string& status, const std::string& body, const std::string& extra = "") {
    // Builds a complete HTTP/1.1 response with a matching Content-Length and "Connection: close".
    // Each line in extra must end with CRLF itself.
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
           "Connection: close\r\n\r\n" + body;
}

// A listing in Apache's style: the DAV namespace under "D:" for the structure and under
// "lp1:" for live properties.
constexpr const char* kApacheListing = R"(<?xml version="1.0" encoding="utf-8"?>
<D:multistatus xmlns:D="DAV:" xmlns:ns0="DAV:">
<D:response xmlns:lp1="DAV:" xmlns:lp2="http://apache.org/dav/props/">
<D:href>/quillory/Book/</D:href>
<D:propstat><D:prop><lp1:resourcetype><D:collection/></lp1:resourcetype></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>
</D:response>
<D:response xmlns:lp1="DAV:" xmlns:lp2="http://apache.org/dav/props/">
<D:href>/quillory/Book/a%20b.md</D:href>
<D:propstat><D:prop><lp1:resourcetype/><lp1:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</lp1:getlastmodified></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>
</D:response>
</D:multistatus>)";

// The raw server lists "a b.md" from 1994 and answers GETs with a Content-Length of 100 but only
// four body bytes. The download must fail, leaving the local file's text in place and no other
// file beside it.
TEST_F(SyncRun, ListingWithOtherPrefixesAndADownloadCutOffMidway) {
    // Handlers are picked by the request's first word.
    quillory_test::RawServer server([](const std::string& raw) {
        if (raw.starts_with("PROPFIND")) return http("207 Multi-Status", kApacheListing, "Content-Type: application/xml\r\n");
        if (raw.starts_with("MKCOL")) return http("201 Created", "");
        // The head promises more than the body brings.
        if (raw.starts_with("GET")) return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nhalf");
        return http("500 Internal Server Error", "");
    });
    // The listing's hrefs start at /quillory/Book, so the remote root is the server's top.
    configure(server.url("/"));
    write_file(project / "a b.md", "mine, older");
    // The local time equals the recorded time, so this side is unchanged. The listed date parses
    // to 784111777, later than 700000000, so a download is chosen.
    set_mtime(project / "a b.md", 700000000);
    qsync::save_sync_state(project.string(), {.file_mod_times = {{"a b.md", 700000000}}});

    auto status = run();
    ASSERT_EQ(status.errors.size(), 1u);
    EXPECT_TRUE(status.errors[0].starts_with("Download a b.md: WebDAV GET body read failed: ")) << status.errors[0];
    EXPECT_EQ(read_file(project / "a b.md"), "mine, older");
    // Only "a b.md" remains: no partial or temporary file is left by the failed download.
    for (const auto& e : fs::directory_iterator(project)) EXPECT_EQ(e.path().filename(), "a b.md");
}

// Apache names the live properties "lp1:" and nests its own namespace in each
// response: both ways, names with spaces and Chinese, then a run with nothing to do.
TEST_F(SyncRun, ApacheListingWithOtherPrefixes) {
    // The files, and with them the served folders, exist before Apache starts, so a root run
    // widens them as well.
    write_file(project / "章 1.md", "一");
    write_file(project / "a b/c.md", "c");
    write_file(remote("远方 x.md"), "远");
    Apache server(served, dir.path() / "apache");
    configure(server.url());

    auto first = run();
    EXPECT_EQ(first.errors, std::vector<std::string>{});
    EXPECT_EQ(first.files_uploaded, 2u);
    EXPECT_EQ(first.files_downloaded, 1u);
    EXPECT_EQ(read_file(remote("章 1.md")), "一");
    EXPECT_EQ(read_file(remote("a b/c.md")), "c");
    EXPECT_EQ(read_file(project / "远方 x.md"), "远");

    // With both sides at one time nothing moves; had the listing's times been lost (read
    // as 0), every local file would be sent again.
    const int64_t same = now() - 500;
    for (const char* rel : {"章 1.md", "a b/c.md", "远方 x.md"}) {
        set_mtime(project / rel, same);
        set_mtime(remote(rel), same);
    }
    auto second = run();
    EXPECT_EQ(second.errors, std::vector<std::string>{});
    EXPECT_EQ(second.files_uploaded + second.files_downloaded, 0u);

    // A file gone here comes back from the listing under its own name.
    fs::remove(project / "a b/c.md");
    auto third = run();
    EXPECT_EQ(third.errors, std::vector<std::string>{});
    EXPECT_EQ(third.files_downloaded, 1u);
    EXPECT_EQ(read_file(project / "a b/c.md"), "c");
}

// A listing of two files on the server, both newer than this side's copies.
std::string two_newer_files() {
    const std::string date = "Sun, 06 Nov 2033 08:49:37 GMT";
    std::string body = R"(<?xml version="1.0" encoding="utf-8"?><d:multistatus xmlns:d="DAV:">)"
                       R"(<d:response><d:href>/quillory/Book/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>)"
                       R"(</d:resourcetype></d:prop></d:propstat></d:response>)";
    for (const char* name : {"a.md", "b.md"}) {
        body += std::string("<d:response><d:href>/quillory/Book/") + name +
                "</d:href><d:propstat><d:prop><d:resourcetype/><d:getlastmodified>" + date +
                "</d:getlastmodified></d:prop></d:propstat></d:response>";
    }
    return body + "</d:multistatus>";
}

// The process running a sync dies while it waits for its second download: every file
// is whole (old or new text), nothing is lost, the state file is as it was, and the
// next run finishes the work.
TEST_F(SyncRun, AKilledRunLosesNothingAndTheNextRunCompletes) {
    // gets counts GET requests across server threads. hold keeps the second GET waiting until the
    // parent has killed the child.
    std::atomic<int> gets{0};
    std::atomic<bool> hold{true};
    quillory_test::RawServer server([&](const std::string& raw) {
        if (raw.starts_with("PROPFIND")) return http("207 Multi-Status", two_newer_files(), "Content-Type: application/xml\r\n");
        // 405 answers every folder creation. The later run ends without errors.
        if (raw.starts_with("MKCOL")) return http("405 Method Not Allowed", "");
        if (raw.starts_with("PUT")) return http("201 Created", "");
        if (raw.starts_with("GET")) {
            // Only the second GET blocks. The first is answered at once, so exactly one download
            // can complete before the kill.
            const bool second = ++gets == 2;
            while (second && hold) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The body is picked by the requested path, so each file gets its own new text
            // whichever one is fetched first.
            return http("200 OK", raw.starts_with("GET /quillory/Book/a.md") ? "new a" : "new b");
        }
        return http("500 Internal Server Error", "");
    });
    configure(server.url("/"));
    // Matches the times recorded in the state below, so neither local file counts as changed on
    // this side.
    const int64_t old_time = 1700000000;
    for (const char* name : {"a.md", "b.md"}) {
        write_file(project / name, std::string("old ") + name[0]);
        set_mtime(project / name, old_time);
    }
    // Present neither on the server nor in the state, so the completing run must keep it. The
    // recorded times end with three entries.
    write_file(project / "only-here.md", "mine");
    set_mtime(project / "only-here.md", old_time);
    ASSERT_TRUE(qsync::save_sync_state(project.string(), {.last_sync_iso = "2023-11-14T22:13:20Z",
                                                          .file_mod_times = {{"a.md", old_time}, {"b.md", old_time}}})
                    .has_value());
    // Kept byte for byte to prove that the killed run never wrote the state file.
    const std::string state_before = read_file(state_path());

    // The child runs the sync in its own process so it can be killed midway. _exit skips the
    // child's destructors and test framework shutdown.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        (void)qsync::sync_now(project.string());
        ::_exit(0);
    }
    // WNOHANG returns 0 while the child still lives. Any other result means the run ended without
    // reaching the held download.
    while (gets < 2) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the run ended before its second download";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Releases the held server thread so the server can answer and finish.
    hold = false;

    // A recursive list of every entry, so any leftover temporary file would show up as a fourth
    // name.
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(project)) names.push_back(e.path().filename().string());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a.md", "b.md", "only-here.md"}));
    int renewed = 0;
    for (const char* name : {"a.md", "b.md"}) {
        const std::string text = read_file(project / name);
        EXPECT_TRUE(text == std::string("old ") + name[0] || text == std::string("new ") + name[0]) << name << ": " << text;
        renewed += text.starts_with("new");
    }
    EXPECT_EQ(renewed, 1) << "the first download is whole, the held one untouched";
    EXPECT_EQ(read_file(project / "only-here.md"), "mine");
    EXPECT_EQ(read_file(state_path()), state_before);

    // With the server no longer holding, the next run downloads the remaining file and writes a
    // new state.
    auto next = run();
    EXPECT_EQ(next.errors, std::vector<std::string>{});
    EXPECT_TRUE(next.last_sync.has_value());
    EXPECT_EQ(read_file(project / "a.md"), "new a");
    EXPECT_EQ(read_file(project / "b.md"), "new b");
    EXPECT_EQ(read_file(project / "only-here.md"), "mine");
    const auto state = qsync::load_sync_state(project.string());
    EXPECT_EQ(state.file_mod_times.size(), 3u);
    EXPECT_NE(read_file(state_path()), state_before);
}

// Each body holds one file entry with the DAV names under a different prefix, or under none. The
// last one is not well-formed XML and is still read.
TEST(SyncListing, ReadsResponsesWhateverTheDavPrefix) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"d: prefix",
         R"(<d:multistatus xmlns:d="DAV:"><d:response><d:href>/x/a.md</d:href><d:propstat><d:prop><d:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</d:getlastmodified><d:resourcetype/></d:prop></d:propstat></d:response></d:multistatus>)"},
        {"default namespace",
         R"(<multistatus xmlns="DAV:"><response><href>/x/a.md</href><propstat><prop><getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</getlastmodified><resourcetype/></prop></propstat></response></multistatus>)"},
        {"lp1 live properties", R"(<D:multistatus xmlns:D="DAV:"><D:response xmlns:lp1="DAV:"><D:href>/x/a.md</D:href><D:propstat><D:prop><lp1:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</lp1:getlastmodified><lp1:resourcetype/></D:prop></D:propstat></D:response></D:multistatus>)"},
        {"attributed date", R"(<D:multistatus xmlns:D="DAV:" xmlns:ns0="urn:uuid:c2f41010-65b3-11d1-a29f-00aa00c14882/"><D:response><D:href>/x/a.md</D:href><D:propstat><D:prop><D:getlastmodified ns0:dt="dateTime.rfc1123">Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified></D:prop></D:propstat></D:response></D:multistatus>)"},
        {"not well-formed, cut as text", R"(<D:response><D:href>/x/a.md</D:href><D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified></D:response> <broken)"},
    };
    for (const auto& [name, body] : cases) {
        const auto entries = qsync::parse_listing(body);
        ASSERT_EQ(entries.size(), 1u) << name;
        EXPECT_EQ(entries[0].href, "/x/a.md") << name;
        EXPECT_EQ(entries[0].last_modified, "Sun, 06 Nov 1994 08:49:37 GMT") << name;
        EXPECT_FALSE(entries[0].is_collection) << name;
    }
    // A resourcetype holding collection marks a folder, here under the prefix "a:".
    const auto folder = qsync::parse_listing(
        R"(<a:multistatus xmlns:a="DAV:"><a:response><a:href>/x/</a:href><a:propstat><a:prop><a:resourcetype><a:collection/></a:resourcetype></a:prop></a:propstat></a:response></a:multistatus>)");
    ASSERT_EQ(folder.size(), 1u);
    EXPECT_TRUE(folder[0].is_collection);
}

// Each href is decoded and matched against the URL's path plus "quillory/Book". Escapes that are
// invalid or decode to a bad byte stay literal, e.g. "%zz.md" and "%FF.md". The root itself and
// other projects give nullopt, and an absolute href is matched by its path.
TEST(SyncListing, ResolvesHrefsBelowTheRemoteRoot) {
    struct Case {
        std::string href, url;
        std::optional<std::string> rel;
    };
    const std::vector<Case> cases = {
        {"/quillory/Book/ch%41.md", "http://h/", "chA.md"},
        {"/quillory/Book/100%.md", "http://h", "100%.md"},
        {"/quillory/Book/%zz.md", "http://h", "%zz.md"},
        {"/quillory/Book/%FF.md", "http://h", "%FF.md"},
        {"/quillory/Book/", "http://h", std::nullopt},
        {"/quillory/Book", "http://h", std::nullopt},
        {"/quillory/Other/a.md", "http://h", std::nullopt},
        {"/remote.php/dav/files/u/quillory/Book/part/a.md", "https://h/remote.php/dav/files/u/", "part/a.md"},
        {"https://h:8443/dav/quillory/Book/a%20b.md", "https://h:8443/dav", "a b.md"},
        {"/d%20av/quillory/Book/x.md", "http://h/d av/", "x.md"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qsync::relative_href(c.href, c.url, "quillory/Book"), c.rel) << c.href << " under " << c.url;
    }
    // The remote root is compared after decoding, so the escaped UTF-8 of a non-ASCII project name
    // still matches.
    EXPECT_EQ(qsync::relative_href("/quillory/%E6%88%91%20B/%E7%AB%A0.md", "http://h", "quillory/我 B"), "章.md");
}

// Only the exact RFC 1123 form parses. A full month name, a missing weekday or missing seconds
// give 0. 784111777 is 1994-11-06 08:49:37 UTC, and the leap day 2024-02-29 gives 1709164800.
TEST(SyncListing, DatesAndTimeStamps) {
    EXPECT_EQ(qsync::parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777u);
    EXPECT_EQ(qsync::parse_http_date("Sun, 06 November 1994 08:49:37 GMT"), 0u);
    EXPECT_EQ(qsync::parse_http_date("06 Nov 1994 08:49:37 GMT"), 0u);
    EXPECT_EQ(qsync::parse_http_date("Sun, 06 Nov 1994 08:49 GMT"), 0u);
    EXPECT_EQ(qsync::parse_http_date("Thu, 29 Feb 2024 00:00:00 GMT"), 1709164800u);
    EXPECT_EQ(qsync::format_timestamp(1709622489), "2024-03-05T07:08:09Z");
    EXPECT_EQ(qsync::format_timestamp(0), "1970-01-01T00:00:00Z");
    // A trailing slash is ignored. The root and ".." have no usable name and fall back to
    // "project".
    EXPECT_EQ(qsync::project_name("/home/w/Book/"), "Book");
    EXPECT_EQ(qsync::project_name("/"), "project");
    EXPECT_EQ(qsync::project_name("/home/.."), "project");
}

// Accepted paths are relative and may begin with "./". Rejected are empty or blank paths, "..",
// absolute paths, any component starting with a dot, and an embedded NUL byte. The length argument
// keeps the NUL inside the string.
TEST(SyncPaths, SafePathsExtensionsAndTheLocalScan) {
    for (const char* ok : {"ch1.md", "part/ch1.md", "./ch1.md"}) EXPECT_TRUE(webdav::is_safe_sync_path(ok)) << ok;
    for (const std::string& bad : std::vector<std::string>{"", "   ", "../x.md", "a/../x.md", "/x.md", ".hidden.md", "a/.git/x.md", std::string("a\0b.md", 6)}) {
        EXPECT_FALSE(webdav::is_safe_sync_path(bad)) << bad;
    }
    for (const char* ok : {"a.md", "a.tar.md", "b.markdown", "c.jsonl"}) EXPECT_TRUE(webdav::is_syncable_extension(ok)) << ok;
    // Extensions match case-sensitively, and a name needs a stem before the dot.
    for (const char* bad : {"a.MD", "a.mdx", ".md", "md", "a.", "a"}) EXPECT_FALSE(webdav::is_syncable_extension(bad)) << bad;

    TempDir dir;
    // The project folder itself is hidden. Only paths below it are judged, so its files are still
    // scanned.
    const fs::path p = dir.path() / ".proj";
    for (const char* f : {".quillory/project.toml", "notes.md", "drafts/.tmp.md", ".git/x.md", "img/a.png", "Part 1/ch1.txt"}) {
        write_file(p / f, "x");
    }
    set_mtime(p / "notes.md", 1000);
    // Of six files, only notes.md and "Part 1/ch1.txt" are listed. The .quillory, .git and
    // dot-file entries are hidden, and .png is not synced. The table maps each path to its
    // modification time in seconds.
    const auto table = webdav::scan_local_sync_files(p.string());
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at("notes.md"), 1000u);
    EXPECT_TRUE(table.contains("Part 1/ch1.txt"));
}

TEST(SyncRequests, AddressesAndAuthorization) {
    // Repeated slashes from both sides collapse to one.
    EXPECT_EQ(webdav::request_address("http://h/dav///", "//quillory/Book"), "http://h/dav/quillory/Book");
    EXPECT_EQ(webdav::request_address("http://h/dav", "quillory"), "http://h/dav/quillory");
    // Slashes in the path stay, while "%", space, "#" and "?" are percent-escaped.
    EXPECT_EQ(webdav::request_address("http://h", "q/100% #?.md"), "http://h/q/100%25%20%23%3F.md");
    // Empty credentials still produce a Basic header.
    EXPECT_EQ(webdav::basic_authorization({}), "Basic Og==");
    EXPECT_EQ(webdav::status_text(404), "404 Not Found");
    // A code without a known reason phrase gets a placeholder after the number.
    EXPECT_EQ(webdav::status_text(599), "599 <unknown status code>");
}

}  // namespace
