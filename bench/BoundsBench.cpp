// Work that must grow with its input, not with its square: keys added in
// any time order, and items deleted one at a time. Each case runs at sizes
// ten times apart and reports its cost a unit (key, item), which stays flat
// when the time grows as the input (the BigO line fits N).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "qxhost/scene/Envelope.h"
#include "qxhost/scene/Scene.h"

namespace {

using namespace qxhost;

void PerUnit(benchmark::State& state, const char* unit) {
    state.SetComplexityN(state.range(0));
    state.counters[unit] = benchmark::Counter(static_cast<double>(state.range(0)),
                                              benchmark::Counter::kIsIterationInvariantRate |
                                                  benchmark::Counter::kInvert);
}

// Keys in rising time order: each goes at the end. The floor of the others.
void KeysRising(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Envelope envelope;
        for (int k = 0; k < keys; ++k) envelope.CreateKey(k / 30.0, k % 7);
        benchmark::DoNotOptimize(envelope.KeyCount());
    }
    PerUnit(state, "s_per_key");
}
BENCHMARK(KeysRising)->Arg(10000)->Arg(100000)->Arg(800000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Keys in falling time order: each goes in front of all the others.
void KeysFalling(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Envelope envelope;
        for (int k = keys; k > 0; --k) envelope.CreateKey(k / 30.0, k % 7);
        benchmark::DoNotOptimize(envelope.KeyCount());
    }
    PerUnit(state, "s_per_key");
}
BENCHMARK(KeysFalling)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Keys in falling order from both ends towards the middle: each still goes
// next to an end (the shorter side moves).
void KeysInwards(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Envelope envelope;
        for (int k = 0; k < keys / 2; ++k) {
            envelope.CreateKey(-k / 30.0 - 1e9, k % 7);
            envelope.CreateKey(k / 30.0 + 1e9, k % 5);
        }
        benchmark::DoNotOptimize(envelope.KeyCount());
    }
    PerUnit(state, "s_per_key");
}
BENCHMARK(KeysInwards)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Keys at random times: past a thousand keys each goes into a leaf of the
// key tree, found through its nodes; held to 3x KeysRising at 800,000.
void KeysRandom(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    std::vector<double> times(static_cast<std::size_t>(keys));
    for (int k = 0; k < keys; ++k) times[static_cast<std::size_t>(k)] = k / 30.0;
    std::shuffle(times.begin(), times.end(), std::mt19937(1));
    for (auto _ : state) {
        Envelope envelope;
        for (double t : times) envelope.CreateKey(t, 1);
        benchmark::DoNotOptimize(envelope.KeyCount());
    }
    PerUnit(state, "s_per_key");
}
BENCHMARK(KeysRandom)->Arg(10000)->Arg(100000)->Arg(800000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

// N nulls, seven of every eight parented to the one before (chains eight
// deep, as the scene benchmarks), every item aiming at the one before.
void BuildScene(Scene& scene, int items, std::vector<SceneItemId>& ids) {
    ids.clear();
    for (int i = 0; i < items; ++i) {
        const SceneItemId id = scene.AddItem(ItemKind::Object, "n")->Id();
        if (i % 8 != 0) (void)scene.SetParent(id, ids.back());
        if (i > 0) (void)scene.SetTarget(id, ids.back());
        ids.push_back(id);
    }
}

// The floor: making the scene that DeleteEach takes apart.
void DeleteFloor(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    std::vector<SceneItemId> ids;
    for (auto _ : state) {
        Scene scene;
        BuildScene(scene, items, ids);
        benchmark::DoNotOptimize(scene.ItemCount());
        state.PauseTiming();
        { Scene gone = std::move(scene); }
        state.ResumeTiming();
    }
    PerUnit(state, "s_per_item");
}
BENCHMARK(DeleteFloor)->Arg(8000)->Arg(80000)->Arg(800000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Every item deleted one at a time, in random order (a chain goes with its
// upper items).
void DeleteEach(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    std::vector<SceneItemId> ids;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>();
        BuildScene(*scene, items, ids);
        std::shuffle(ids.begin(), ids.end(), std::mt19937(2));
        state.ResumeTiming();
        for (SceneItemId id : ids) scene->DeleteItem(id);
        benchmark::DoNotOptimize(scene->ItemCount());
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    PerUnit(state, "s_per_item");
}
BENCHMARK(DeleteEach)->Arg(8000)->Arg(80000)->Arg(800000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);


// The same with every item selected: each delete takes its items out of
// the selection, which keeps its order.
void DeleteEachSelected(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    std::vector<SceneItemId> ids;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>();
        BuildScene(*scene, items, ids);
        for (SceneItemId id : ids) scene->selection.Add(id);
        std::shuffle(ids.begin(), ids.end(), std::mt19937(2));
        state.ResumeTiming();
        for (SceneItemId id : ids) scene->DeleteItem(id);
        benchmark::DoNotOptimize(scene->ItemCount());
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    PerUnit(state, "s_per_item");
}
BENCHMARK(DeleteEachSelected)->Arg(8000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
