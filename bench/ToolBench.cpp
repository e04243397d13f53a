// The rotate tool at scale: the mouse-down snapshot and one drag step over
// 1,000, 10,000 and 100,000 selected nulls, flat or each under an 8-deep
// chain of parents, through the headless host's services with the event
// log off. Beside them the module's own share of a drag step (the key
// writes answered by a stand-in) and the floor: the same per-item
// arithmetic on flat arrays, with no host call.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/RotateStepFloor.h"
#include "bench/ToolRig.h"
#include "math/Math.h"
#include "module/Servers.h"
#include "tools/RotateTool.h"

namespace {

using namespace qxhost;

using toolbench::Arguments;
using toolbench::ChainDepth;
using RotateRig = toolbench::ToolRig<RotateToolState>;

void RotateSnapshot(benchmark::State& state) {
    RotateRig rig(static_cast<int>(state.range(0)), state.range(1) != 0, ActivateRotateTool);
    for (auto _ : state) rig.table.down(rig.local.instance, &rig.event);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(RotateSnapshot)->Apply(Arguments);

void RotateDragStep(benchmark::State& state) {
    RotateRig rig(static_cast<int>(state.range(0)), state.range(1) != 0, ActivateRotateTool);
    rig.table.down(rig.local.instance, &rig.event);
    for (auto _ : state) {
        ++rig.event.position[0];  // every step moves: one degree more
        benchmark::DoNotOptimize(rig.table.adjust(rig.local.instance, &rig.event, 41));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(RotateDragStep)->Apply(Arguments);

// The module's own share of a drag step: the same step with the key
// writes answered by a stand-in that finds every key and sets nothing.
KeyId StubFindKey(EnvelopeId envelope, double) { return envelope; }
int StubKeySet(EnvelopeId, KeyId, int, void*) { return 1; }
const AnimationEnvelopes StubEnvelopes = {nullptr, nullptr, StubFindKey, nullptr, nullptr, nullptr, StubKeySet, nullptr};

void RotateDragStepModuleShare(benchmark::State& state) {
    RotateRig rig(static_cast<int>(state.range(0)), state.range(1) != 0, ActivateRotateTool);
    rig.table.down(rig.local.instance, &rig.event);
    const AnimationEnvelopes* served = rig.Tool().services.envelopes;
    rig.Tool().services.envelopes = &StubEnvelopes;
    for (auto _ : state) {
        ++rig.event.position[0];
        benchmark::DoNotOptimize(rig.table.adjust(rig.local.instance, &rig.event, 41));
    }
    rig.Tool().services.envelopes = served;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(RotateDragStepModuleShare)->Apply(Arguments);

// The drag step's arithmetic alone: the records of a real snapshot turned
// as a drag step turns them, the values stored into an array instead of
// keyed.
void RotateDragStepFloor(benchmark::State& state) {
    toolbench::RotateStepFloor floor(static_cast<int>(state.range(0)), state.range(1) != 0);
    int angle = 0;
    for (auto _ : state) floor.Step(++angle);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// 50,000 beside the rest: the size the step through qxhost is timed at.
BENCHMARK(RotateDragStepFloor)->Apply(Arguments)->Args({50000, 0});

// The snapshot's arithmetic alone: for each item and each item of its
// chain, the rotation (through the host's rounding) and its matrix, the
// composed world rotation and position, the inverse rotation and scale;
// then the rotation conversion.
void RotateSnapshotFloor(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int levels = state.range(1) ? ChainDepth + 1 : 1;
    struct Level {
        Vec3 position;
        Hpb rotation;
        Vec3 scale;
    };
    std::vector<Level> input(static_cast<std::size_t>(count) * levels);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = Level{{i % 97 * 0.1, i % 13 * 0.2, i % 7 * 0.3}, {i % 11 * 0.05, i % 5 * 0.04, i % 3 * 0.03},
                         {1, 1, 1}};
    std::vector<RotateItemSnapshot> records(static_cast<std::size_t>(count));
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            RotateItemSnapshot& r = records[i];
            Mat3 world, inverse;
            Mat3Identity(world);
            Mat3Identity(inverse);
            Vec3 position{0, 0, 0};
            for (int l = 0; l < levels; ++l) {
                const Level& in = input[static_cast<std::size_t>(i) * levels + l];
                Hpb a = in.rotation;
                QuantizeHpb(a, 0);
                Mat3 m, back;
                HpbToMat3(m, a);
                HpbToMat3Reversed(back, Hpb{-a.heading, -a.pitch, -a.bank});
                Mat3Multiply(world, world, m);
                Mat3Multiply(inverse, back, inverse);
                Vec3MulMat3(position, position, m);
                position = Vec3{position.x + in.position.x, position.y + in.position.y, position.z + in.position.z};
            }
            r.worldRotation = world;
            r.worldPosition = position;
            r.rotationConversion = inverse;
            r.parentInverseRotationScale = inverse;
        }
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(RotateSnapshotFloor)->Apply(Arguments);

}  // namespace
