// The event log's cost per line, as text and as JSON Lines, for the lines a
// batch over big scenes writes most: the module's keys (two numbers and a
// name) and world positions (three numbers). The text log is the floor the
// JSON log is compared with; both go to memory, so that no disk is timed.
#include <benchmark/benchmark.h>

#include <sstream>

#include "qxhost/log/EventLog.h"

namespace {

using qxhost::EventLog;
using qxhost::LogFormat;

constexpr int Lines = 10000;

void KeyLines(benchmark::State& state, LogFormat format) {
    std::ostringstream out;
    EventLog log(&out, format);
    for (auto _ : state) {
        out.str("");
        for (int i = 0; i < Lines; ++i)
            log.Key("Box", "position.x", i / 30.0, 3.2131364131573674 + i * 1e-3, i % 2 == 0);
        benchmark::DoNotOptimize(out.tellp());
    }
    state.SetItemsProcessed(state.iterations() * Lines);
}

void WorldLines(benchmark::State& state, LogFormat format) {
    std::ostringstream out;
    EventLog log(&out, format);
    for (auto _ : state) {
        out.str("");
        for (int i = 0; i < Lines; ++i) {
            const double p[3] = {i * 0.1, -1.0 / (i + 1), 1e-7 * i};
            log.World("Hand", p);
        }
        benchmark::DoNotOptimize(out.tellp());
    }
    state.SetItemsProcessed(state.iterations() * Lines);
}

void LogKeyText(benchmark::State& state) { KeyLines(state, LogFormat::Text); }
void LogKeyJson(benchmark::State& state) { KeyLines(state, LogFormat::Jsonl); }
void LogWorldText(benchmark::State& state) { WorldLines(state, LogFormat::Text); }
void LogWorldJson(benchmark::State& state) { WorldLines(state, LogFormat::Jsonl); }

}  // namespace

BENCHMARK(LogKeyText)->Unit(benchmark::kMillisecond);
BENCHMARK(LogKeyJson)->Unit(benchmark::kMillisecond);
BENCHMARK(LogWorldText)->Unit(benchmark::kMillisecond);
BENCHMARK(LogWorldJson)->Unit(benchmark::kMillisecond);
