// The move and scale tools at scale: one drag step over 1,000, 10,000 and
// 100,000 selected nulls, flat or each under an 8-deep chain of parents,
// through the headless host's services with the event log off. Beside each
// its floor: the same per-item arithmetic on a copy of the snapshot's
// records, and the same three keys set straight on the host's envelopes,
// with no service or tool layer in between.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/ToolRig.h"
#include "module/Servers.h"
#include "tools/MoveTool.h"
#include "tools/ScaleTool.h"

namespace {

using toolbench::Arguments;

constexpr int MoveHandleY = 18;
constexpr int ScaleHandleX = 1;

// The rig with its snapshot taken, and what a floor needs of it.
struct DragRig : toolbench::ToolRig<ToolFrame> {
    DragRig(const benchmark::State& state, ActivateFunction activate)
        : ToolRig(static_cast<int>(state.range(0)), state.range(1) != 0, activate) {
        table.down(local.instance, &event);
    }
    std::vector<ItemSnapshot> Records() {
        const auto* r = static_cast<const ItemSnapshot*>(Tool().records);
        return std::vector<ItemSnapshot>(r, r + Tool().itemCount);
    }
    // Position X, Y, Z of each selected item.
    std::vector<qxhost::Envelope*> Envelopes() {
        std::vector<qxhost::Envelope*> out;
        for (qxhost::SceneItemId id : host.GetScene().selection)
            for (int c = 0; c < 3; ++c) out.push_back(&host.GetScene().FindItem(id)->ChannelAt(c)->envelope);
        return out;
    }
};

// Every step drags a little further, so every key changes.
void MoveDragStep(benchmark::State& state) {
    DragRig rig(state, ActivateMoveTool);
    for (auto _ : state) {
        rig.event.displacement[1] += 0.001;
        benchmark::DoNotOptimize(rig.table.adjust(rig.local.instance, &rig.event, MoveHandleY));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(MoveDragStep)->Apply(Arguments);

// The floor of a drag step: `values(records[i], step, out)` gives an
// item's three channel values at step `step`, which are set straight on
// its envelopes.
template <class Values>
void DragStepFloor(benchmark::State& state, ActivateFunction activate, Values values) {
    DragRig rig(state, activate);
    const std::vector<ItemSnapshot> records = rig.Records();
    const std::vector<qxhost::Envelope*> envelopes = rig.Envelopes();
    const ToolFrame& tool = rig.Tool();
    int step = 0;
    for (auto _ : state) {
        ++step;
        for (std::size_t i = 0; i < records.size(); ++i) {
            double out[3];
            values(tool, records[i], step, out);
            for (int c = 0; c < 3; ++c) envelopes[3 * i + c]->CreateKey(tool.time, out[c]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void MoveDragStepFloor(benchmark::State& state) {
    DragStepFloor(state, ActivateMoveTool, [](const ToolFrame&, const ItemSnapshot& record, int step, double out[3]) {
        MovedItemValues(record, Vec3{0, 0.001 * step, 0}, out);
    });
}
BENCHMARK(MoveDragStepFloor)->Apply(Arguments);

void ScaleDragStep(benchmark::State& state) {
    DragRig rig(state, ActivateScaleTool);
    for (auto _ : state) {
        rig.event.displacement[0] += 0.001;
        benchmark::DoNotOptimize(rig.table.adjust(rig.local.instance, &rig.event, ScaleHandleX));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ScaleDragStep)->Apply(Arguments);

void ScaleDragStepFloor(benchmark::State& state) {
    DragStepFloor(state, ActivateScaleTool,
                  [](const ToolFrame& tool, const ItemSnapshot& record, int step, double out[3]) {
                      const Vec3 s{ScaleFactorOfDrag(0.001 * step), 1, 1};
                      ScaledItemValues(record, tool.centre, tool.frame, tool.inverseFrame, s, out);
                  });
}
BENCHMARK(ScaleDragStepFloor)->Apply(Arguments);

}  // namespace
