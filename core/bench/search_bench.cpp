// search_in_project over a generated project of 200+ MB of Markdown in thousands of
// files, with a query found in only a few of them so every file is read, against
// ripgrep (`rg -F -i`, and single-threaded `-j1`) for the same query, cache warmed
// first. The three run in turn, round after round, so a busy machine weighs on all of
// them alike; the medians and their ratios are printed.
// usage: search_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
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

// Runs rg with the arguments, its output thrown away; answers the wall time in ms.
double time_rg(std::vector<std::string> args) {
    args.insert(args.begin(), "rg");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "rg", &actions, nullptr, argv.data(), environ) != 0) std::abort();
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    // rg answers 1 when nothing matched; anything else is a broken run.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) std::abort();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

uint64_t project_bytes() {
    uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(g_dir))
        if (e.is_regular_file()) total += e.file_size();
    return total;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    char tmpl[] = "/tmp/quillory-search-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    g_dir = tmpl;
    make_project();
    std::printf("project: %zu files, %.1f MB, query \"%s\"\n", kFiles, static_cast<double>(project_bytes()) / 1e6, kQuery);
    // Warm the page cache so every side reads from memory.
    (void)time_rg({"-F", "-i", kQuery, g_dir.string()});

    std::vector<double> ours, rg, rg_one;
    size_t hits = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        hits = quillory_lib::commands::file::search_in_project(g_dir.string(), kQuery)->size();
        ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        rg.push_back(time_rg({"-F", "-i", kQuery, g_dir.string()}));
        rg_one.push_back(time_rg({"-j1", "-F", "-i", kQuery, g_dir.string()}));
    }
    std::printf("hits: %zu, rounds: %d\n", hits, rounds);
    std::printf("figure | search_in_project, rare word | %.1f ms | rg -F -i | %.1f ms | %.2f | 1.00\n", median(ours),
                median(rg), median(ours) / median(rg));
    std::printf("figure | search_in_project, rare word | %.1f ms | rg -j1 -F -i | %.1f ms | %.2f | -\n", median(ours),
                median(rg_one), median(ours) / median(rg_one));
    fs::remove_all(g_dir);
    return 0;
}
