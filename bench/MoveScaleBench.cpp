// The move and scale tools at scale: one drag step over 1,000, 10,000 and
// 100,000 selected nulls, flat or each under an 8-deep chain of parents,
// through the headless host's services with the event log off. Beside each
// its floor: the same per-item arithmetic on a copy of the snapshot's
// records, and the same three keys set straight on the host's envelopes,
// with no service or tool layer in between.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "module/Servers.h"
#include "qxhost/Host.h"
#include "qxhost/services/Services.h"
#include "tools/MoveTool.h"
#include "tools/ScaleTool.h"

namespace {

using namespace qxhost;

constexpr int ChainDepth = 8;
constexpr int MoveHandleY = 18;
constexpr int ScaleHandleX = 1;

// A host over `count` keyed nulls, all selected, with a tool active on
// them and its snapshot taken.
struct DragRig {
    EventLog log{nullptr};
    Host host{log};
    ToolCallbackTable table{};
    ToolLocal local{nullptr, &table};
    ToolEvent event{};
    std::vector<Envelope*> envelopes;  // position X, Y, Z of each selected item

    DragRig(int count, bool chained, int (*activate)(int, GlobalLookup, void*, void*)) {
        Scene& scene = host.GetScene();
        SceneItemId parent = 0;
        if (chained)
            for (int d = 0; d < ChainDepth; ++d) {
                Item* link = scene.AddItem(ItemKind::Object, "Link " + std::to_string(d));
                Key(*link, 0.5, 0.25 * d, 0, 0.1, 0.2, 0.05);
                if (parent) scene.SetParent(link->Id(), parent);
                parent = link->Id();
            }
        for (int i = 0; i < count; ++i) {
            Item* item = scene.AddItem(ItemKind::Object, "N" + std::to_string(i));
            Key(*item, i % 97 * 0.1, i % 13 * 0.2, i % 7 * 0.3, i % 11 * 0.05, i % 5 * 0.04, i % 3 * 0.03);
            if (parent) scene.SetParent(item->Id(), parent);
            scene.selection.Add(item->Id());
            for (int c = 0; c < 3; ++c) envelopes.push_back(&item->ChannelAt(c)->envelope);
        }
        if (activate(1, LookupService, &local, nullptr) != 0) std::abort();
        table.down(local.instance, &event);
    }
    ~DragRig() {
        if (table.release) table.release(local.instance);
    }

    static void Key(Item& item, double x, double y, double z, double h, double p, double b) {
        const double values[6] = {x, y, z, h, p, b};
        for (int c = 0; c < 6; ++c) item.ChannelAt(c)->envelope.CreateKey(0.0, values[c]);
    }

    ToolFrame& Tool() { return *static_cast<ToolFrame*>(local.instance); }
    std::vector<ItemSnapshot> Records() {
        const auto* r = static_cast<const ItemSnapshot*>(Tool().records);
        return std::vector<ItemSnapshot>(r, r + Tool().itemCount);
    }
};

void Arguments(benchmark::internal::Benchmark* b) {
    for (int chained : {0, 1})
        for (int count : {1000, 10000, 100000}) b->Args({count, chained});
    b->ArgNames({"items", "chained"})->Unit(benchmark::kMillisecond);
}

// Every step drags a little further, so every key changes.
void MoveDragStep(benchmark::State& state) {
    DragRig rig(static_cast<int>(state.range(0)), state.range(1) != 0, ActivateMoveTool);
    for (auto _ : state) {
        rig.event.displacement[1] += 0.001;
        benchmark::DoNotOptimize(rig.table.adjust(rig.local.instance, &rig.event, MoveHandleY));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(MoveDragStep)->Apply(Arguments);

void MoveDragStepFloor(benchmark::State& state) {
    DragRig rig(static_cast<int>(state.range(0)), state.range(1) != 0, ActivateMoveTool);
    const std::vector<ItemSnapshot> records = rig.Records();
    const double time = rig.Tool().time;
    Vec3 v{0, 0, 0};
    for (auto _ : state) {
        v.y += 0.001;
        for (std::size_t i = 0; i < records.size(); ++i) {
            double values[3];
            MovedItemValues(records[i], v, values);
            for (int c = 0; c < 3; ++c) rig.envelopes[3 * i + c]->CreateKey(time, values[c]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(MoveDragStepFloor)->Apply(Arguments);

void ScaleDragStep(benchmark::State& state) {
    DragRig rig(static_cast<int>(state.range(0)), state.range(1) != 0, ActivateScaleTool);
    for (auto _ : state) {
        rig.event.displacement[0] += 0.001;
        benchmark::DoNotOptimize(rig.table.adjust(rig.local.instance, &rig.event, ScaleHandleX));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ScaleDragStep)->Apply(Arguments);

void ScaleDragStepFloor(benchmark::State& state) {
    DragRig rig(static_cast<int>(state.range(0)), state.range(1) != 0, ActivateScaleTool);
    const std::vector<ItemSnapshot> records = rig.Records();
    const ToolFrame& tool = rig.Tool();
    double along = 0;
    for (auto _ : state) {
        along += 0.001;
        const Vec3 s{ScaleFactorOfDrag(along), 1, 1};
        for (std::size_t i = 0; i < records.size(); ++i) {
            double values[3];
            ScaledItemValues(records[i], tool.centre, tool.frame, tool.inverseFrame, s, values);
            for (int c = 0; c < 3; ++c) rig.envelopes[3 * i + c]->CreateKey(tool.time, values[c]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ScaleDragStepFloor)->Apply(Arguments);

}  // namespace
