// The dispatcher's cost on the GTK thread and the strict JSON reader's speed.
// - A synchronous call of a trivial command, end to end through dispatch.
// - The time dispatch takes to hand an asynchronous call with a 10 MB argument to the
//   runtime: it must only move the request, so its CPU time stays far below that of
//   copying 10 MB (about a millisecond).
// - The strict reader against nlohmann's own parser on the same 4 MB document; the
//   run prints the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <future>
#include <map>
#include <string>

#include "framework/dispatcher.h"
#include "models/wire/wire.h"

namespace {

using namespace quillory_lib;
using Json = nlohmann::json;

std::string echo(const std::string& s) { return s; }
size_t length(const std::string& s) { return s.size(); }
int nothing() { return 0; }

const std::vector<dispatch::CommandEntry>& table() {
    static const std::vector<dispatch::CommandEntry> t = [] {
        std::vector<dispatch::CommandEntry> v;
        v.push_back(dispatch::command("echo", dispatch::Kind::Sync, {"text"}, &echo));
        v.push_back(dispatch::command("length", dispatch::Kind::Async, {"text"}, &length));
        v.push_back(dispatch::command("nothing", dispatch::Kind::Async, {}, &nothing));
        return v;
    }();
    return t;
}

void BM_SyncDispatch(benchmark::State& state) {
    for (auto _ : state) {
        std::string answer;
        InvokeRequest req{.cmd = "echo", .args = Json{{"text", "hello"}}, .window_label = "main",
                          .respond = [&](bool, std::string json) { answer = std::move(json); }};
        dispatch_command(table(), req);
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_SyncDispatch);

void BM_AsyncHandOver(benchmark::State& state) {
    const std::string big(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        state.PauseTiming();
        auto done = std::make_shared<std::promise<void>>();
        InvokeRequest req{.cmd = state.range(1) ? "length" : "nothing", .args = Json{{"text", big}}, .window_label = "main",
                          .respond = [done](bool, std::string) { done->set_value(); }};
        state.ResumeTiming();
        dispatch_command(table(), req);
        state.PauseTiming();
        done->get_future().wait();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AsyncHandOver)->Args({16, 1})->Args({10 << 20, 1})->Args({10 << 20, 0})->UseRealTime();

std::string sample_document() {
    Json doc = Json::object();
    Json hosts = Json::array();
    size_t bytes = 0;
    for (int i = 0; bytes < (4u << 20); ++i) {
        Json host = {{"id", "h" + std::to_string(i)}, {"name", "Host 图床 " + std::to_string(i)},
                     {"provider", "s3"}, {"bucket", "b"}, {"region", "us-east-1"}, {"size", i * 1000}};
        bytes += host.dump().size();
        hosts.push_back(std::move(host));
    }
    doc["hosts"] = hosts;
    return doc.dump(2);
}

std::map<std::string, double> g_ns;
std::map<std::string, double> g_cpu;

void BM_StrictReader(benchmark::State& state) {
    const std::string text = sample_document();
    for (auto _ : state) benchmark::DoNotOptimize(models::wire::parse_json(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StrictReader)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) {
    const std::string text = sample_document();
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            g_ns[r.benchmark_name()] = r.GetAdjustedRealTime();
            g_cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_ns.contains("BM_StrictReader") && g_ns.contains("BM_NlohmannParse"))
        std::printf("strict reader / nlohmann parse: %.2fx\n", g_ns["BM_StrictReader"] / g_ns["BM_NlohmannParse"]);
    // CPU time of the dispatching thread: a copy of the argument would show here, while
    // the wall time also holds the worker freeing the previous 10 MB.
    const std::string small = "BM_AsyncHandOver/16/1/real_time", large = "BM_AsyncHandOver/10485760/1/real_time";
    if (g_cpu.contains(small) && g_cpu.contains(large))
        std::printf("async hand-over CPU time, 10 MB argument / 16 B argument: %.2fx\n", g_cpu[large] / g_cpu[small]);
    benchmark::Shutdown();
    return 0;
}
