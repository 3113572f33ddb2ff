// export_project to HTML over a generated project of about 2 MB of Markdown in 40
// chapters (mostly Chinese prose with some English), against running `pandoc` by hand on
// the same joined input with the same arguments, in the same run. What ours adds is the
// join, the temporary file and the "--version" probe; the ratio should be near 1.0.
#include <benchmark/benchmark.h>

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

#include "commands/export.h"
#include "services/portable.h"
#include "ratio_reporter.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

fs::path g_dir;
std::vector<std::string> g_chapters;
constexpr size_t kChapters = 40;
constexpr size_t kChapterBytes = 50 * 1024;

std::string chapter(std::mt19937& rng, size_t n) {
    static const char* cjk[] = {"窗外", "下着", "小雨", "，", "咖啡", "已经", "凉了", "。", "故事", "里的", "人物",
                                "越来越", "清晰", "她", "写信", "港口"};
    static const char* english[] = {"The", "rain", "kept", "falling", "over", "the", "*harbour*", "while", "Mara", "wrote"};
    std::uniform_int_distribution<size_t> zh(0, std::size(cjk) - 1), en(0, std::size(english) - 1), pick(0, 9);
    std::string out = "# 第" + std::to_string(n + 1) + "章\n\n";
    while (out.size() < kChapterBytes) {
        std::string para;
        while (para.size() < 400) para += pick(rng) < 8 ? cjk[zh(rng)] : std::string(" ") + english[en(rng)] + " ";
        out += para + "\n\n";
        if (pick(rng) == 0) out += "## 小节\n\n> 引文一句。\n\n- 一\n- 二\n\n";
    }
    return out;
}

void make_project() {
    std::mt19937 rng(11);
    for (size_t i = 0; i < kChapters; ++i) {
        const auto path = g_dir / "book" / (std::to_string(100 + i) + ".md");
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << chapter(rng, i);
        g_chapters.push_back(path.string());
    }
    // The reference converts the very text ours joins.
    std::ofstream joined(g_dir / "joined.md", std::ios::binary);
    for (const auto& c : g_chapters) {
        std::ifstream in(c, std::ios::binary);
        joined << in.rdbuf() << "\n\n";
    }
}

void run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Pandoc's warnings (no title) would bury the figures; ours captures and drops them too.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

void BM_export_project_html(benchmark::State& state) {
    const std::string out = (g_dir / "ours.html").string();
    for (auto _ : state) {
        auto done = quillory_lib::commands::export_::export_project(g_chapters, out, "html", {});
        if (!done) std::abort();
    }
}

void BM_pandoc_by_hand(benchmark::State& state) {
    const std::string in = (g_dir / "joined.md").string(), out = (g_dir / "reference.html").string();
    for (auto _ : state) run({"pandoc", in, "-o", out, "-t", "html5", "--standalone"});
}

BENCHMARK(BM_export_project_html)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_pandoc_by_hand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
}  // namespace

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/quillory-export-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    g_dir = tmpl;
    // An empty data root: no override, so Pandoc is found on PATH as users have it.
    quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = g_dir / "data"});
    make_project();
    std::printf("project: %zu chapters, %.2f MB\n", kChapters, static_cast<double>(fs::file_size(g_dir / "joined.md")) / (1 << 20));

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& m = reporter.ms;
    if (m.count("BM_export_project_html") && m.count("BM_pandoc_by_hand"))
        std::printf("\nexport_project %.0f ms   pandoc by hand %.0f ms   ratio %.3f\n", m.at("BM_export_project_html"),
                    m.at("BM_pandoc_by_hand"), m.at("BM_export_project_html") / m.at("BM_pandoc_by_hand"));
    benchmark::Shutdown();
    fs::remove_all(g_dir);
    return 0;
}
