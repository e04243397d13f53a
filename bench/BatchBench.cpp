// qxhost batch over many scenes: build/qxhost run as a program, its wall
// time measured (each run is one iteration: the batches take seconds).
// The scenes: small ones of 10 nulls with a key each, and one of 100,000
// nulls in chains eight deep, all written once by qxhost itself. The
// script, with the real module: copy one item's world placement and paste
// its world position onto another; every run saves its scene.
//
// - Batch/1000/jobs:1 and /jobs:8: 1,000 small scenes. The goal is a
//   speed-up near the runs at a time (on the cores that are free: the
//   counters hold the machine's load). Floor SingleRuns/1000: the same
//   1,000 child command lines started one after another directly, with no
//   batch in between.
// - BigAlone: the big scene alone; BigAmongSmall/100 and /1000: the big
//   scene among 100 or 1,000 small ones at -j 8. The goal: the big scene
//   done (big_done_s, when its saved file was written) no later than when
//   alone, and the batch no slower than the longer of the big scene alone
//   and the small ones alone at -j 8.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/HostProcess.h"

namespace {

namespace fs = std::filesystem;
using hostprocess::Host;
using hostprocess::LoadAverage;
using hostprocess::Spawn;

struct Scenes {
    ~Scenes() {
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }
    fs::path folder;
    std::vector<std::string> small;  // 1,000
    std::string big;
    std::string script;
};

const Scenes& TheScenes() {
    static const Scenes scenes = [] {
        Scenes s;
        s.folder = fs::temp_directory_path() / ("qxbench-batch-" + std::to_string(getpid()));
        fs::create_directories(s.folder / "small");
        const auto make = [&](const fs::path& scene, int items) {
            std::ofstream script(s.folder / "make.qxs");
            for (int i = 0; i < items; ++i) {
                script << "null N" << i;
                if (i % 8) script << " parent N" << i - 1;
                script << "\nkey N" << i << " position.x 0 " << i * 0.5 << "\n";
            }
            script << "save \"" << scene.string() << "\"\n";
            script.close();
            Spawn({Host, "--no-module", "--quiet", (s.folder / "make.qxs").string()});
        };
        make(s.folder / "small" / "s0000.lws", 10);
        for (int i = 0; i < 1000; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "s%04d.lws", i);
            const fs::path path = s.folder / "small" / name;
            if (i) fs::copy_file(s.folder / "small" / "s0000.lws", path);
            s.small.push_back(path.string());
        }
        s.big = (s.folder / "big.lws").string();
        make(s.big, 100000);
        s.script = (s.folder / "paste.qxs").string();
        std::ofstream(s.script) << "select N1\nrun QX_vCopy_MemVec\nselect N2\nrun QX_vPaste_wPos\n";
        return s;
    }();
    return scenes;
}

void RunBatch(benchmark::State& state, int jobs, std::vector<std::string> scenes) {
    const Scenes& s = TheScenes();
    const fs::path out = s.folder / "out";
    std::vector<std::string> args{Host,        "batch",      "-j",       std::to_string(jobs),
                                  "--out-dir", out.string(), "--script", s.script};
    args.insert(args.end(), scenes.begin(), scenes.end());
    state.counters["load"] = LoadAverage();
    const bool big = std::find(scenes.begin(), scenes.end(), s.big) != scenes.end();
    for (auto _ : state) {
        const fs::file_time_type start = fs::file_time_type::clock::now();
        if (Spawn(args) != 0) state.SkipWithError("the batch failed");
        state.PauseTiming();
        // When the big scene was saved: the end of its run, whatever the
        // small runs around it took.
        if (big)
            state.counters["big_done_s"] =
                std::chrono::duration<double>(fs::last_write_time(out / "big.lws") - start).count();
        fs::remove_all(out);
        state.ResumeTiming();
    }
    state.counters["scenes_per_s"] = benchmark::Counter(
        static_cast<double>(scenes.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
}

void Batch(benchmark::State& state) {
    const std::vector<std::string>& small = TheScenes().small;
    RunBatch(state, static_cast<int>(state.range(1)),
             std::vector<std::string>(small.begin(), small.begin() + state.range(0)));
}
BENCHMARK(Batch)
    ->ArgNames({"", "jobs"})
    ->Args({1000, 1})
    ->Args({1000, 8})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void SingleRuns(benchmark::State& state) {
    const Scenes& s = TheScenes();
    const fs::path out = s.folder / "single";
    fs::create_directories(out);
    state.counters["load"] = LoadAverage();
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) {
            const std::string name = fs::path(s.small[i]).filename().string();
            Spawn({Host, "--scene", s.small[i], "--out", (out / name).string(), "--log",
                   (out / (name + ".log")).string(), s.script});
        }
    }
    fs::remove_all(out);
    state.counters["scenes_per_s"] = benchmark::Counter(
        static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(SingleRuns)->Arg(1000)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BigAlone(benchmark::State& state) { RunBatch(state, 8, {TheScenes().big}); }
BENCHMARK(BigAlone)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BigAmongSmall(benchmark::State& state) {
    std::vector<std::string> scenes = TheScenes().small;
    scenes.resize(static_cast<std::size_t>(state.range(0)));
    // In the middle of the list: the batch starts it first all the same.
    scenes.insert(scenes.begin() + static_cast<long>(scenes.size() / 2), TheScenes().big);
    RunBatch(state, 8, scenes);
}
BENCHMARK(BigAmongSmall)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
