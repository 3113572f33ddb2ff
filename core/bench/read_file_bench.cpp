// read_file on a large UTF-8 file and a large GBK file, against `cat` reading the
// same bytes and `iconv` converting them, timed in the same run; prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "commands/file/file.h"
#include "services/encoding.h"
#include "ratio_reporter.h"

namespace fs = std::filesystem;
namespace file = quillory_lib::commands::file;

// Passed to posix_spawn so that the shell and the tools it runs inherit this process's
// environment, including the PATH used to find cat and iconv.
extern char** environ;

namespace {

// Set by main before any benchmark runs: the folder from mkdtemp and the two sample files inside
// it, all removed once the run ends.
fs::path g_dir;
fs::path g_utf8;
fs::path g_gbk;

// Markdown prose that mixes ASCII and Chinese, as a novel's chapters do.
std::string paragraph(int i) {
    return "## 第" + std::to_string(i) +
           "节\n\n窗外下着小雨，咖啡已经凉了，但是故事里的人物越来越清晰。She wrote the next line slowly, "
           "and the train went on through the valley. 今天写了三千字，明天继续修改第二章的结构。\n\n";
}

// Builds one chunk of at least 1 MiB of paragraphs, converts it to GBK only when asked, then
// writes whole chunks until at least `bytes` are written. The file can therefore end up to one
// chunk larger than asked.
void write_sample(const fs::path& path, size_t bytes, bool gbk) {
    std::string chunk;
    for (int i = 0; chunk.size() < (1 << 20); ++i) chunk += paragraph(i);
    if (gbk) chunk = quillory_lib::services::encoding::encode(chunk, "GBK")->bytes;
    std::ofstream out(path, std::ios::binary);
    for (size_t written = 0; written < bytes; written += chunk.size()) out << chunk;
}

// Goes through /bin/sh -c so the command's "> /dev/null" redirection works. A failed spawn or a
// non-zero exit aborts the whole program, so a missing tool stops the run instead of timing a
// failure.
void run(const char* shell_command) {
    pid_t pid;
    const char* argv[] = {"/bin/sh", "-c", shell_command, nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) std::abort();
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

// Each iteration reads the whole file again with the same EncodingState. Throughput is counted
// from the file's size on disk.
void BM_read_file_utf8(benchmark::State& state) {
    file::EncodingState enc;
    for (auto _ : state) benchmark::DoNotOptimize(file::read_file(enc, g_utf8.string()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(g_utf8)));
}

void BM_cat_utf8(benchmark::State& state) {
    // The path is single-quoted for the shell; the mkdtemp folder name holds no quote.
    const std::string cmd = "cat '" + g_utf8.string() + "' > /dev/null";
    for (auto _ : state) run(cmd.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(g_utf8)));
}

void BM_read_file_gbk(benchmark::State& state) {
    file::EncodingState enc;
    for (auto _ : state) benchmark::DoNotOptimize(file::read_file(enc, g_gbk.string()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(g_gbk)));
}

void BM_iconv_gbk(benchmark::State& state) {
    const std::string cmd = "iconv -f GBK -t UTF-8 '" + g_gbk.string() + "' > /dev/null";
    for (auto _ : state) run(cmd.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(g_gbk)));
}

// Wall time, because the reference tools do their work in child processes, and that CPU time is
// not counted for the benchmark thread.
BENCHMARK(BM_read_file_utf8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_cat_utf8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_file_gbk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_iconv_gbk)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/quillory-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    g_dir = tmpl;
    g_utf8 = g_dir / "novel-utf8.md";
    g_gbk = g_dir / "novel-gbk.md";
    write_sample(g_utf8, 100u << 20, false);
    write_sample(g_gbk, 20u << 20, true);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints a line only when both results were reported, for example when --benchmark_filter
    // skipped neither. The keys are names cut at their first '/'.
    auto ratio = [&](const char* ours, const char* ref) {
        if (reporter.ms.count(ours) && reporter.ms.count(ref))
            std::printf("%-20s %8.1f ms   %-12s %8.1f ms   ratio %.2f\n", ours, reporter.ms[ours], ref, reporter.ms[ref],
                        reporter.ms[ours] / reporter.ms[ref]);
    };
    std::printf("\n");
    ratio("BM_read_file_utf8", "BM_cat_utf8");
    ratio("BM_read_file_gbk", "BM_iconv_gbk");
    benchmark::Shutdown();
    fs::remove_all(g_dir);
    return 0;
}
