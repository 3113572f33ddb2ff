// The large-document service on a 500 MB text file, against the shell tools that do the
// nearest thing, in one run: rope_open against `wc -l`, the peak resident memory against
// the file's size, rope_get_lines of the last 100 lines, rope_apply_edit in the middle,
// and rope_save against `cp` (which does not flush) and `cp` followed by `sync` of the copy.
//
//   rope_bench [folder]   (default: the system's temporary folder; needs about 1.5 GB there)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "services/rope_document.h"

namespace fs = std::filesystem;
namespace rd = quillory_lib::services::rope_document;

extern char** environ;

namespace {

constexpr uint64_t kFileBytes = 500ull << 20;

// Prose lines of Markdown: mostly ASCII, some lines in Chinese, a few with CR LF.
std::string make_block() {
    std::string block;
    for (int i = 0; block.size() < (1 << 20); ++i) {
        if (i % 10 == 0) block += fmt::format("## Chapter {}\n\n", i);
        else if (i % 7 == 0) block += "窗外下着小雨，咖啡已经凉了，但是故事里的人物越来越清晰。今天写了三千字。\r\n";
        else block += fmt::format("Line {} of the draft: she wrote the next sentence slowly, and the train went on.\n", i);
    }
    return block;
}

double seconds_of(const std::function<void()>& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double best_of(int runs, const std::function<void()>& fn) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) best = std::min(best, seconds_of(fn));
    return best;
}

void shell(const std::string& command) {
    pid_t pid;
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) std::abort();
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// A field of /proc/self/status in bytes (VmRSS, VmHWM).
uint64_t status_bytes(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}

template <class T>
T must(quillory_lib::AppResult<T> result) {
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().to_string().c_str());
        std::exit(1);
    }
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

int main(int argc, char** argv) {
    const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const fs::path dir = base / fmt::format("quillory-rope-bench-{}", ::getpid());
    fs::create_directories(dir);
    const fs::path file = dir / "large.md";
    const fs::path copy = dir / "copy.md";
    {
        const std::string block = make_block();
        std::ofstream out(file, std::ios::binary);
        for (uint64_t written = 0; written < kFileBytes; written += block.size()) out << block;
    }
    const uint64_t size = fs::file_size(file);
    // Nothing left to write back from making the file, and both sides read from the page cache.
    shell("sync " + quoted(file) + " && cat " + quoted(file) + " > /dev/null");
    const uint64_t rss_before = status_bytes("VmRSS");

    const double wc = best_of(3, [&] { shell("wc -l " + quoted(file) + " > /dev/null"); });
    rd::RopeDocumentState state;
    const std::string id = file.string();
    // The first open also pays for memory the process never touched before; later ones
    // reuse what a close gave back.
    rd::RopeDocumentMeta meta;
    const double first_open = seconds_of([&] { meta = must(rd::rope_open(id, state)); });
    double open = 1e30;
    for (int i = 0; i < 2; ++i) {
        must(rd::rope_close(id, state));
        open = std::min(open, seconds_of([&] { meta = must(rd::rope_open(id, state)); }));
    }
    const uint64_t rss_open = status_bytes("VmRSS");

    constexpr int kReads = 200;
    const double get_lines = seconds_of([&] {
        for (int i = 0; i < kReads; ++i) must(rd::rope_get_lines(id, meta.total_lines - 100, meta.total_lines, state));
    }) / kReads;

    const uint64_t middle = must(rd::rope_line_to_char(id, meta.total_lines / 2, state));
    constexpr int kEdits = 2000;
    const double edit = seconds_of([&] {
        for (int i = 0; i < kEdits; ++i) {
            if (i % 2 == 0) must(rd::rope_apply_edit(id, middle + i, middle + i, "typed text, 中文\n", state));
            else must(rd::rope_apply_edit(id, middle + i, middle + i + 3, "", state));
        }
    }) / kEdits;

    const double save = best_of(2, [&] { must(rd::rope_save(id, state)); });
    const double cp = best_of(3, [&] { shell("cp " + quoted(file) + " " + quoted(copy)); });
    const double cp_sync = best_of(3, [&] { shell("cp " + quoted(file) + " " + quoted(copy) + " && sync " + quoted(copy)); });
    const uint64_t peak = status_bytes("VmHWM");
    must(rd::rope_close(id, state));
    fs::remove_all(dir);

    const double mib = static_cast<double>(size) / (1 << 20);
    std::printf("file: %.0f MiB, %llu lines, leaves of at most %zu bytes\n", mib,
                static_cast<unsigned long long>(meta.total_lines), rd::RopeLimits{}.max_leaf);
    std::printf("rope_open            %8.3f s   wc -l %8.3f s   ratio %5.2fx (goal <= 2x); first open %.3f s, ratio %5.2fx\n",
                open, wc, open / wc, first_open, first_open / wc);
    std::printf("peak resident memory %8.0f MiB of a %.0f MiB file: ratio %5.2fx (goal <= 2x); after open %.0f MiB, "
                "before %.0f MiB\n",
                static_cast<double>(peak) / (1 << 20), mib, static_cast<double>(peak) / static_cast<double>(size),
                static_cast<double>(rss_open) / (1 << 20), static_cast<double>(rss_before) / (1 << 20));
    std::printf("rope_get_lines       %8.1f us for the last 100 lines\n", get_lines * 1e6);
    std::printf("rope_apply_edit      %8.1f us per edit in the middle\n", edit * 1e6);
    std::printf("rope_save            %8.3f s   cp %8.3f s   ratio %5.2fx;   cp + sync %8.3f s   ratio %5.2fx\n", save, cp,
                save / cp, cp_sync, save / cp_sync);
    return 0;
}
