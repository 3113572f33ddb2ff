// sync_now against `rclone serve webdav` on loopback with a 2000-file project: the first
// upload into an empty server folder against `rclone copy` of the same folder (one
// transfer at a time, as the run sends its requests, and rclone's default of four), and a
// run that finds nothing to do against `rclone check --size-only`. The sides run in
// turn, round after round; the medians and their ratios are printed.
// usage: sync_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "services/child_process/child_process.h"
#include "services/credential_store/credential_store.h"
#include "services/portable.h"
#include "services/sync/config_store.h"
#include "services/sync/run.h"

#include "../tests/rclone_server.h"

namespace fs = std::filesystem;
namespace cp = quillory_lib::services::child_process;
namespace qsync = quillory_lib::services::sync;

namespace {

constexpr size_t kFiles = 2000;
constexpr size_t kFileBytes = 6 * 1024;

// Twenty folders, part-0 to part-19, of 100 files each, all with the same text; chapter-1234 lands
// in part-12.
void make_project(const fs::path& dir) {
    // Whole lines are appended until the text reaches 6144 bytes, so each file holds a little more
    // than kFileBytes.
    const std::string text = [] {
        std::string s;
        while (s.size() < kFileBytes) s += "The rain kept falling over the harbour while Mara wrote. 窗外下着小雨。\n";
        return s;
    }();
    for (size_t i = 0; i < kFiles; ++i) {
        const fs::path folder = dir / ("part-" + std::to_string(i / 100));
        fs::create_directories(folder);
        std::ofstream(folder / ("chapter-" + std::to_string(i) + ".md"), std::ios::binary) << text;
    }
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Times rclone from launch to exit. A failed launch or a failed run prints the error text and
// aborts, so no failed run is ever timed.
double time_rclone(std::vector<std::string> args) {
    const auto start = std::chrono::steady_clock::now();
    auto outcome = cp::run({.program = "rclone", .args = std::move(args)});
    const double ms = ms_since(start);
    if (!outcome || !outcome->success()) {
        std::fprintf(stderr, "rclone failed: %s\n", outcome ? outcome->stderr_data.c_str() : outcome.error().text().c_str());
        std::abort();
    }
    return ms;
}

// Sorts a copy; an even count averages the middle two, so {40, 10, 30, 20} gives 25.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Sets every served copy's time to its local file's, so the next run has nothing to do.
void align_times(const fs::path& project, const fs::path& served) {
    // The served path mirrors the local one: Book/part-3/chapter-300.md maps to
    // part-3/chapter-300.md under the served folder given.
    for (const auto& e : fs::recursive_directory_iterator(project)) {
        if (e.is_regular_file()) fs::last_write_time(served / fs::relative(e.path(), project), e.last_write_time());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    char tmpl[] = "/tmp/quillory-sync-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path root = tmpl;
    const fs::path project = root / "Book";
    const fs::path served = root / "served";
    make_project(project);
    fs::create_directories(served);
    quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = root / "data"});
    quillory_lib::services::credential_store::install_credential_store(
        std::make_shared<quillory_lib::services::credential_store::MemoryCredentialStore>());

    // Serves the served folder over WebDAV for the life of main; both sync_now and the rclone runs
    // use its url.
    const quillory_test::Rclone server(served);
    const std::string url = server.url();
    // Saves the project's sync config with the same user and password given to rclone below; a
    // failed save ends the bench.
    if (!qsync::save_sync_config(project.string(), {.enabled = true, .webdav_url = url, .username = "u", .password = "p"})) {
        return 1;
    }
    // rclone's --webdav-pass takes a password in rclone's obscured form, so it is made once here.
    auto obscured = cp::run({.program = "rclone", .args = {"obscure", "p"}});
    if (!obscured || !obscured->success()) return 1;
    std::string pass = obscured->stdout_data;
    while (!pass.empty() && (pass.back() == '\n' || pass.back() == '\r')) pass.pop_back();
    // Inserts the source and the destination after the subcommand and appends the server options.
    // {"copy"} with "copy4" becomes copy, the project, :webdav:copy4, then --webdav-url, url,
    // --webdav-user, u, --webdav-pass and the obscured password.
    const auto remote_args = [&](std::vector<std::string> args, const std::string& folder) {
        args.insert(args.begin() + 1, project.string());
        args.insert(args.begin() + 2, ":webdav:" + folder);
        for (const auto& a : {std::string("--webdav-url"), url, std::string("--webdav-user"), std::string("u"),
                              std::string("--webdav-pass"), pass}) {
            args.push_back(a);
        }
        return args;
    };
    // Where sync_now's upload lands in the served folder; the timestamps are aligned there.
    const fs::path remote_book = served / "quillory" / "Book";

    std::vector<double> ours_up, copy_one, copy_four, ours_idle, check;
    for (int i = 0; i < rounds; ++i) {
        // Each round starts from an empty server folder and no sync state, so sync_now does a full
        // first upload.
        fs::remove_all(served / "quillory");
        fs::remove_all(qsync::project_sync_dir(project.string()) / "sync-state.json");
        auto start = std::chrono::steady_clock::now();
        auto status = qsync::sync_now(project.string());
        ours_up.push_back(ms_since(start));
        // Anything but 2000 uploads with no errors ends the bench, so a partial upload is never
        // timed.
        if (!status || status->files_uploaded != kFiles || !status->errors.empty()) {
            std::fprintf(stderr, "first upload incomplete\n");
            return 1;
        }

        align_times(project, remote_book);
        start = std::chrono::steady_clock::now();
        status = qsync::sync_now(project.string());
        ours_idle.push_back(ms_since(start));
        // The second run must move no file in either direction, or the bench ends.
        if (!status || status->files_uploaded + status->files_downloaded != 0) {
            std::fprintf(stderr, "the no-change run transferred files\n");
            return 1;
        }
        // --one-way checks only that each local file is on the server with the same size, and
        // --size-only skips hashing; the ERROR log level keeps its report quiet.
        check.push_back(time_rclone(remote_args({"check", "--size-only", "--one-way", "--log-level", "ERROR"}, "quillory/Book")));

        // Each copy target is emptied first so rclone copies every file, as sync_now's first
        // upload does.
        fs::remove_all(served / "copy1");
        copy_one.push_back(time_rclone(remote_args({"copy", "--transfers", "1", "--checkers", "1"}, "copy1")));
        fs::remove_all(served / "copy4");
        copy_four.push_back(time_rclone(remote_args({"copy"}, "copy4")));
    }
    // The size printed is kFileBytes, the least that a file holds.
    std::printf("project: %zu files of %zu bytes, rounds: %d\n", kFiles, kFileBytes, rounds);
    // Ratios are ours over rclone's: 1800 ms against 1200 ms prints 1.50, where above 1 means
    // sync_now is slower.
    std::printf("figure | sync_now, first upload | %.1f ms | rclone copy --transfers 1 | %.1f ms | %.2f | -\n",
                median(ours_up), median(copy_one), median(ours_up) / median(copy_one));
    std::printf("figure | sync_now, first upload | %.1f ms | rclone copy | %.1f ms | %.2f | -\n", median(ours_up),
                median(copy_four), median(ours_up) / median(copy_four));
    std::printf("figure | sync_now, nothing changed | %.1f ms | rclone check --size-only | %.1f ms | %.2f | -\n",
                median(ours_idle), median(check), median(ours_idle) / median(check));
    // Removes the project, the served folder and the data root together.
    fs::remove_all(root);
    return 0;
}
