// The rig of the tool benchmarks: a headless host, its event log off, over
// `count` nulls with keyed position and rotation, all selected, flat or
// each under one 8-deep chain of parents (so every world transform walks
// nine items), with a tool active on them.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "module/host/ModuleDescriptor.h"
#include "qxhost/Host.h"
#include "qxhost/services/Services.h"

namespace toolbench {

inline constexpr int ChainDepth = 8;

template <class State>
struct ToolRig {
    qxhost::EventLog log{nullptr};
    qxhost::Host host{log};
    ToolCallbackTable table{};
    ToolLocal local{nullptr, &table};
    ToolEvent event{};

    ToolRig(int count, bool chained, ActivateFunction activate) {
        qxhost::Scene& scene = host.GetScene();
        qxhost::SceneItemId parent = 0;
        if (chained)
            for (int d = 0; d < ChainDepth; ++d) {
                qxhost::Item* link = scene.AddItem(qxhost::ItemKind::Object, "Link " + std::to_string(d));
                Key(*link, 0.5, 0.25 * d, 0, 0.1, 0.2, 0.05);
                if (parent) scene.SetParent(link->Id(), parent);
                parent = link->Id();
            }
        for (int i = 0; i < count; ++i) {
            qxhost::Item* item = scene.AddItem(qxhost::ItemKind::Object, "N" + std::to_string(i));
            Key(*item, i % 97 * 0.1, i % 13 * 0.2, i % 7 * 0.3, i % 11 * 0.05, i % 5 * 0.04, i % 3 * 0.03);
            if (parent) scene.SetParent(item->Id(), parent);
            scene.selection.Add(item->Id());
        }
        if (activate(1, qxhost::LookupService, &local, nullptr) != 0) std::abort();
    }
    ~ToolRig() {
        if (table.release) table.release(local.instance);
    }
    ToolRig(const ToolRig&) = delete;
    ToolRig& operator=(const ToolRig&) = delete;

    static void Key(qxhost::Item& item, double x, double y, double z, double h, double p, double b) {
        const double values[6] = {x, y, z, h, p, b};
        for (int c = 0; c < 6; ++c) item.ChannelAt(c)->envelope.CreateKey(0.0, values[c]);
    }

    State& Tool() { return *static_cast<State*>(local.instance); }
};

// 1,000, 10,000 and 100,000 items, flat and chained.
inline void Arguments(benchmark::internal::Benchmark* b) {
    for (int chained : {0, 1})
        for (int count : {1000, 10000, 100000}) b->Args({count, chained});
    b->ArgNames({"items", "chained"})->Unit(benchmark::kMillisecond);
}

}  // namespace toolbench
