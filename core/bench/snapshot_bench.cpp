// create_snapshot over a generated project of 200 MB in 4000 Markdown files against
// `cp -r` of the same folder in the same run, page cache warmed first; each run's copy is
// removed before the next outside the timing. Prints the ratio.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include <spawn.h>
#include <sys/wait.h>

#include "services/portable.h"
#include "services/snapshots.h"
#include "ratio_reporter.h"

namespace fs = std::filesystem;

// The environment handed to posix_spawn, so the shell and cp see this process's variables such as
// PATH.
extern char** environ;

namespace {

fs::path g_root;     // holds the project, the data root and the copies
fs::path g_project;  // the project folder
constexpr size_t kFiles = 4000;
constexpr size_t kFileBytes = 50 * 1024;  // 4000 × 50 KiB ≈ 200 MB

// Builds one file from words drawn with the caller's generator; make_project seeds it once and
// writes the files in order, so every run builds the same project. A newline follows a word only
// when the text so far is a multiple of 97 bytes long, so line lengths vary.
std::string chapter(std::mt19937& rng) {
    static const char* words[] = {"The", "rain", "kept", "falling", "over", "the", "harbour", "while", "Mara",
                                  "wrote", "another", "letter", "she", "would", "never", "send", "窗外", "下着"};
    std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
    std::string out = "# Chapter\n\n";
    while (out.size() < kFileBytes) {
        out += words[pick(rng)];
        out += out.size() % 97 == 0 ? "\n" : " ";
    }
    // The loop overshoots by up to one word; trimming makes every file exactly 51,200 bytes, so
    // the project is 4000 × 51,200 = 204,800,000 bytes.
    out.resize(kFileBytes);
    return out;
}

// Files go to part-{i/100}/book-{i%5}, 40 parts of up to five books each; file 1234 lands in
// part-12/book-4/chapter-1234.md.
void make_project() {
    std::mt19937 rng(11);
    for (size_t i = 0; i < kFiles; ++i) {
        const fs::path dir = g_project / ("part-" + std::to_string(i / 100)) / ("book-" + std::to_string(i % 5));
        fs::create_directories(dir);
        std::ofstream(dir / ("chapter-" + std::to_string(i) + ".md"), std::ios::binary) << chapter(rng);
    }
}

// Runs the text through /bin/sh -c and waits. A failed spawn, a signal or any nonzero exit aborts
// the program, so a broken copy is never timed as a result.
void run(const std::string& shell_command) {
    pid_t pid;
    const char* argv[] = {"/bin/sh", "-c", shell_command.c_str(), nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) std::abort();
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

uint64_t project_bytes() {
    uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(g_project))
        if (e.is_regular_file()) total += e.file_size();
    return total;
}

// Each iteration snapshots the project and checks that all 4000 files went in. It then deletes the
// whole snapshot store untimed, so every iteration copies into an empty store.
void BM_create_snapshot(benchmark::State& state) {
    namespace snapshots = quillory_lib::services::snapshots;
    // One snapshot per second of a made-up clock, so runs never wait for a free id.
    std::atomic<int64_t> second = 1'000'000'000;
    const std::string store = snapshots::snapshot_dir(g_project.string());
    uint64_t copied = 0;
    for (auto _ : state) {
        const int64_t s = second++;
        auto meta = snapshots::create(g_project.string(), "bench",
                                      [s] { return snapshots::Clock::time_point(std::chrono::seconds(s)); });
        if (!meta || meta->file_count != kFiles) std::abort();
        copied = meta->total_bytes;
        state.PauseTiming();
        fs::remove_all(store);
        state.ResumeTiming();
    }
    // Every iteration copies the same unchanged project, so the last snapshot's byte count times
    // the iterations gives the total.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * copied));
}

void BM_cp_r(benchmark::State& state) {
    const fs::path target = g_root / "cp-copy";
    const std::string cmd = "cp -r '" + g_project.string() + "' '" + target.string() + "'";
    for (auto _ : state) {
        run(cmd);
        state.PauseTiming();
        // Removing the copy matters: cp -r into an existing folder would copy the project inside
        // it instead of making a fresh copy.
        fs::remove_all(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * project_bytes()));
}

// Wall time, since cp does its work in a child process that this process's CPU time would not
// count; each benchmark runs for at least three seconds.
BENCHMARK(BM_create_snapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_cp_r)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
}  // namespace

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/quillory-snapshot-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    g_root = tmpl;
    g_project = g_root / "project";
    // Sets the data root inside the temporary folder before any snapshot call.
    quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = g_root / "data"});
    make_project();
    // Divides by 2^20, so 204,800,000 bytes print as 195.3 MB.
    std::printf("project: %zu files, %.1f MB\n", kFiles, static_cast<double>(project_bytes()) / (1 << 20));
    run("cat $(find '" + g_project.string() + "' -type f) > /dev/null");

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratio is printed only when both benchmarks ran, since a filter flag can skip one; 900 ms
    // against 600 ms prints 1.50.
    if (reporter.ms.count("BM_create_snapshot") && reporter.ms.count("BM_cp_r"))
        std::printf("\nBM_create_snapshot %8.1f ms   cp -r %8.1f ms   ratio %.2f\n", reporter.ms["BM_create_snapshot"],
                    reporter.ms["BM_cp_r"], reporter.ms["BM_create_snapshot"] / reporter.ms["BM_cp_r"]);
    benchmark::Shutdown();
    fs::remove_all(g_root);
    return 0;
}
