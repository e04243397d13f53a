// The rotate tool through qxhost as a program, seen from outside (each
// figure the difference of two runs over the same scene, so that loading
// it cancels out; the median of five rounds):
//
// - DragStepThroughHost/50000: `tool QX_cRotate`, `down`, then 40 drag
//   steps or none, over 50,000 selected nulls with keyed position and
//   rotation; step_ms a step. Beside it floor_ms: RotateDragStepFloor's
//   arithmetic (TurnItem over a real snapshot's records, the values into an
//   array) at the same size, in this process; ratio = step / floor, held to
//   2x.
// - MouseDownThroughHost/40000: 41 mouse-downs or one over 40,000 nulls,
//   flat or in 8-deep chains (seven of every eight parented to the one
//   before); flat_ms and chained_ms a mouse-down, ratio = chained / flat,
//   held to 1.5x.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/HostProcess.h"
#include "bench/RotateStepFloor.h"
#include "bench/ToolRig.h"
#include "math/Math.h"
#include "module/Servers.h"
#include "tools/RotateTool.h"

namespace {

namespace fs = std::filesystem;
using hostprocess::Host;
using hostprocess::Module;
using hostprocess::Spawn;

constexpr int Rounds = 5;

// This run's scenes and scripts (some 50-80 MB), removed when the run ends.
struct TempFolder {
    TempFolder() : path(fs::temp_directory_path() / ("qxbench-host-" + std::to_string(getpid()))) {
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

const fs::path& Folder() {
    static const TempFolder folder;
    return folder.path;
}

// The scene of `items` nulls keyed as the tool benchmarks key them, flat or
// in chains of eight, written once by qxhost.
std::string Scene(int items, bool chained) {
    const fs::path scene = Folder() / ("scene-" + std::to_string(items) + (chained ? "-chained" : "") + ".lws");
    if (fs::exists(scene)) return scene.string();
    const fs::path make = Folder() / "make.qxs";
    {
        std::ofstream script(make);
        for (int i = 0; i < items; ++i) {
            script << "null N" << i;
            if (chained && i % 8) script << " parent N" << i - 1;
            script << "\nposition N" << i << ' ' << i % 97 * 0.1 << ' ' << i % 13 * 0.2 << ' ' << i % 7 * 0.3
                   << "\nrotation N" << i << ' ' << i % 11 * 0.05 << ' ' << i % 5 * 0.04 << ' ' << i % 3 * 0.03 << '\n';
        }
        script << "save \"" << scene.string() << "\"\n";
    }
    Spawn({Host, "--no-module", "--quiet", make.string()});
    return scene.string();
}

// A script of the tool on every item: `downs` mouse-downs, then `steps`
// drag steps, each one pixel further.
std::string Script(const std::string& name, int downs, int steps) {
    const fs::path path = Folder() / name;
    std::ofstream script(path);
    script << "select match \"N*\"\ntool QX_cRotate\n";
    for (int d = 0; d < downs; ++d) script << "down\n";
    for (int s = 1; s <= steps; ++s) script << "adjust 41 at " << 100 + s << " 100\n";
    return path.string();
}

// Seconds of one quiet run of `script` over `scene`.
double Run(const std::string& scene, const std::string& script) {
    const auto start = std::chrono::steady_clock::now();
    if (Spawn({Host, "--quiet", "--module", Module, "--scene", scene, script}) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Milliseconds a repetition: the median over the rounds of (the run with
// `many` of them - the run with `few`) / (many - few).
double PerRepetition(const std::string& scene, const std::string& few, const std::string& many, int difference) {
    std::vector<double> each;
    for (int r = 0; r < Rounds; ++r) {
        const double a = Run(scene, few), b = Run(scene, many);
        if (a < 0 || b < 0) return -1;
        each.push_back((b - a) * 1000 / difference);
    }
    std::sort(each.begin(), each.end());
    return each[each.size() / 2];
}

// RotateDragStepFloor's loop at `count` items: milliseconds a step, the
// median of Rounds rounds of 20 steps.
double DragStepFloor(int count) {
    toolbench::RotateStepFloor floor(count, false);
    std::vector<double> each;
    int angle = 0;
    for (int r = 0; r < Rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < 20; ++step) floor.Step(++angle);
        each.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000 / 20);
    }
    std::sort(each.begin(), each.end());
    return each[each.size() / 2];
}

void DragStepThroughHost(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    const std::string scene = Scene(items, false);
    const std::string none = Script("drag0.qxs", 1, 0), forty = Script("drag40.qxs", 1, 40);
    state.counters["load"] = hostprocess::LoadAverage();
    for (auto _ : state) {
        const double step = PerRepetition(scene, none, forty, 40);
        if (step < 0) state.SkipWithError("qxhost failed");
        const double floor = DragStepFloor(items);
        state.counters["step_ms"] = step;
        state.counters["floor_ms"] = floor;
        state.counters["ratio"] = step / floor;
    }
}
BENCHMARK(DragStepThroughHost)->Arg(50000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void MouseDownThroughHost(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    const std::string flat = Scene(items, false), chained = Scene(items, true);
    const std::string one = Script("down1.qxs", 1, 0), many = Script("down41.qxs", 41, 0);
    state.counters["load"] = hostprocess::LoadAverage();
    for (auto _ : state) {
        const double f = PerRepetition(flat, one, many, 40);
        const double c = PerRepetition(chained, one, many, 40);
        if (f < 0 || c < 0) state.SkipWithError("qxhost failed");
        state.counters["flat_ms"] = f;
        state.counters["chained_ms"] = c;
        state.counters["ratio"] = c / f;
    }
}
BENCHMARK(MouseDownThroughHost)->Arg(40000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
