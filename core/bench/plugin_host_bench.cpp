// The plugin host's costs on the real engine.
// - Invoking a trivial plugin command that queues one replacement: every call crosses to
//   the engine thread and back, replaces the document getters and runs two small
//   scripts. Reported with its median and 99th percentile.
// - Loading 20 plugins from their folders, as enabling them one after another does:
//   files read, a context made, the script and the registration prelude run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <vector>

#include <fmt/format.h>

#include "commands/plugin/plugin.h"
#include "services/portable.h"

namespace {

namespace fs = std::filesystem;
using namespace quillory_lib;
using commands::plugin::PluginHostState;

struct DataRoot {
    fs::path path = fs::temp_directory_path() / fmt::format("quillory-plugin-bench-{}", ::getpid());
    DataRoot() { services::portable::init_for_test({.enabled = false, .data_root = path}); }
    ~DataRoot() { fs::remove_all(path); }
};

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

void add_plugin(const std::string& id, const std::string& script) {
    const fs::path dir = commands::plugin::plugins_dir() / id;
    write(dir / "manifest.toml",
          fmt::format("[plugin]\nid = \"{}\"\nname = \"{}\"\nversion = \"1.0.0\"\npermissions = [\"write\"]\n", id, id));
    write(dir / "index.js", script);
}

double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<size_t>(p * static_cast<double>(samples.size() - 1))];
}

void BM_InvokeTrivialCommand(benchmark::State& state) {
    DataRoot root;
    PluginHostState host;
    add_plugin("upper", R"(quillory.registerCommand("upper", "Upper", () => {
        const s = quillory.getSelection();
        quillory.replaceRange(s.from, s.to, quillory.getDocument().slice(s.from, s.to).toUpperCase());
    });)");
    if (!commands::plugin::load_plugin("upper", host)) return state.SkipWithError("load failed");
    (void)commands::plugin::set_plugin_document_state("A short paragraph of prose to work on.", 2, 7, 7, host);
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = commands::plugin::invoke_plugin_command("upper", "upper", host);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(result);
    }
    state.counters["median_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
}
BENCHMARK(BM_InvokeTrivialCommand)->Unit(benchmark::kMicrosecond);

void BM_LoadTwentyPlugins(benchmark::State& state) {
    DataRoot root;
    for (int i = 0; i < 20; ++i)
        add_plugin(fmt::format("p{}", i), fmt::format(R"(
            const words = (text) => text.split(/\s+/).filter(Boolean).length;
            quillory.registerCommand("count-{0}", "Count {0}", () => quillory.replaceSelection(String(words(quillory.getDocument()))));
            quillory.registerCommand("clear-{0}", "Clear {0}", () => quillory.replaceSelection(""));
        )", i));
    std::vector<double> millis;
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<PluginHostState>();
        // The engine starts with the first load of a process; start it outside the timing.
        (void)commands::plugin::load_plugin("p0", *host);
        (void)commands::plugin::unload_plugin("p0", *host);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i)
            if (!commands::plugin::load_plugin(fmt::format("p{}", i), *host)) state.SkipWithError("load failed");
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = percentile(millis, 0.5);
}
BENCHMARK(BM_LoadTwentyPlugins)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
