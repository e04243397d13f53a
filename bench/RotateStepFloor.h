// The rotate tool's drag step as arithmetic alone, the floor both the
// in-process and the through-qxhost benchmarks hold the step to: a real
// snapshot's records turned as a drag step turns them, the values stored
// into an array instead of keyed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "bench/ToolRig.h"
#include "math/Math.h"
#include "module/Servers.h"
#include "tools/RotateTool.h"

namespace toolbench {

struct RotateStepFloor {
    std::vector<RotateItemSnapshot> records;
    Vec3 centre;
    Mat3 frame;
    std::vector<double> values;

    RotateStepFloor(int count, bool chained) : values(6 * static_cast<std::size_t>(count)) {
        ToolRig<RotateToolState> rig(count, chained, ActivateRotateTool);
        const RotateToolState& tool = rig.Tool();
        const auto* r = static_cast<const RotateItemSnapshot*>(tool.records);
        records.assign(r, r + tool.itemCount);
        centre = tool.centre;
        frame = tool.frame;
    }

    // One step: every record turned by `degrees` about the frame's Y axis (ring 1).
    void Step(int degrees) {
        Quat q;
        QuatFromAxisAngle(q, Vec3{frame.m[3], frame.m[4], frame.m[5]}, degrees * 0.017453292519943295);
        for (std::size_t i = 0; i < records.size(); ++i) TurnItem(records[i], q, centre, &values[6 * i]);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
};

}  // namespace toolbench
