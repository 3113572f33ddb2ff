// search_in_project over a generated project of 200+ MB of Markdown in thousands of
// files, with a query found in only a few of them so every file is read, against
// ripgrep (`rg -F -i`, and single-threaded `-j1`, since our search reads files one
// after another) for the same query in the same run, cache warmed first. Prints ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "commands/file/search.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

fs::path g_dir;
constexpr const char* kQuery = "Quillory-Zephyr";
constexpr size_t kFiles = 4000;
constexpr size_t kFileBytes = 56 * 1024;

// Chapters of mixed prose: most English, some Chinese, as a writer's projects hold.
std::string chapter(std::mt19937& rng, bool chinese, bool with_needle) {
    static const char* english[] = {"The", "rain", "kept", "falling", "over", "the", "harbour", "while", "Mara",
                                    "wrote", "another", "letter", "she", "would", "never", "send", "and", "Light"};
    static const char* cjk[] = {"窗外", "下着", "小雨", "，", "咖啡", "已经", "凉了", "。", "故事", "里的", "人物",
                                "越来越", "清晰", "第二章", "结构"};
    std::string out = "# Chapter\n\n";
    std::uniform_int_distribution<size_t> en(0, std::size(english) - 1), zh(0, std::size(cjk) - 1);
    while (out.size() < kFileBytes) {
        std::string line;
        while (line.size() < 90) {
            if (chinese) line += cjk[zh(rng)];
            else line += std::string(english[en(rng)]) + " ";
        }
        out += line + "\n";
        if (out.size() % 7 == 0) out += "\n";
    }
    if (with_needle) out += "Then the note said quillory-zephyr in a hand she knew.\n";
    return out;
}

void make_project() {
    std::mt19937 rng(7);
    for (size_t i = 0; i < kFiles; ++i) {
        const fs::path dir = g_dir / ("part-" + std::to_string(i / 100)) / ("book-" + std::to_string(i % 7));
        fs::create_directories(dir);
        std::ofstream(dir / ("chapter-" + std::to_string(i) + ".md"), std::ios::binary)
            << chapter(rng, i % 4 == 0, i % 1500 == 1499);
    }
}

void run(const std::string& shell_command) {
    pid_t pid;
    const char* argv[] = {"/bin/sh", "-c", shell_command.c_str(), nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) std::abort();
    int status = 0;
    waitpid(pid, &status, 0);
    // rg answers 1 when nothing matched; anything else is a broken run.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) std::abort();
}

uint64_t project_bytes() {
    uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(g_dir))
        if (e.is_regular_file()) total += e.file_size();
    return total;
}

void BM_search_in_project(benchmark::State& state) {
    size_t hits = 0;
    for (auto _ : state) hits = quillory_lib::commands::file::search_in_project(g_dir.string(), kQuery)->size();
    state.counters["hits"] = static_cast<double>(hits);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * project_bytes()));
}

void BM_rg(benchmark::State& state) {
    const std::string cmd = std::string("rg -F -i '") + kQuery + "' '" + g_dir.string() + "' > /dev/null";
    for (auto _ : state) run(cmd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * project_bytes()));
}

void BM_rg_one_thread(benchmark::State& state) {
    const std::string cmd = std::string("rg -j1 -F -i '") + kQuery + "' '" + g_dir.string() + "' > /dev/null";
    for (auto _ : state) run(cmd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * project_bytes()));
}

BENCHMARK(BM_search_in_project)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_rg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_rg_one_thread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Keeps each benchmark's mean real time so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            std::string name = r.benchmark_name();
            ms[name.substr(0, name.find('/'))] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/quillory-search-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    g_dir = tmpl;
    make_project();
    std::printf("project: %zu files, %.1f MB\n", kFiles, static_cast<double>(project_bytes()) / (1 << 20));
    // Warm the page cache so both sides read from memory.
    run("cat $(find '" + g_dir.string() + "' -type f) > /dev/null");

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* ref) {
        if (reporter.ms.count(ours) && reporter.ms.count(ref))
            std::printf("%-22s %8.1f ms   %-18s %8.1f ms   ratio %.2f\n", ours, reporter.ms[ours], ref, reporter.ms[ref],
                        reporter.ms[ours] / reporter.ms[ref]);
    };
    std::printf("\n");
    ratio("BM_search_in_project", "BM_rg");
    ratio("BM_search_in_project", "BM_rg_one_thread");
    benchmark::Shutdown();
    fs::remove_all(g_dir);
    return 0;
}
