// The scale-positions tool: stretches each selected item's offset from the
// centre along one axis of the frame (or, with constrain, along the other
// two), by a factor kept to whole ten-thousandths. Item scale channels are
// not touched; the boxes stay at the centre while dragged.
#include <cmath>

#include "math/Math.h"
#include "module/Servers.h"
#include "tools/AxisTool.h"
#include "tools/ScaleTool.h"

namespace {

ScaleToolState& StateOf(ToolFrame& tool) { return static_cast<ScaleToolState&>(tool); }

void ResetScale(ToolFrame& tool) { StateOf(tool).factor = 0.0; }

void BuildScaleGeometry(ToolFrame& tool) { TransformAxisHandles(StateOf(tool).slots, tool.frame); }

void ScaleMouseDown(ToolFrame& tool, const ToolEvent& event) {
    StateOf(tool).constrain = (event.flags & ToolEventConstrain) != 0;
}

int ScaleHandle(ToolFrame& tool, const ToolEvent& event, int handle, double out[3]) {
    return PlaceAxisHandle(tool, StateOf(tool).slots, tool.centre, event, handle, out);
}

int ScaleAdjust(ToolFrame& tool, const ToolEvent& event, int handle) {
    if (!IsAxisHandle(handle)) return -1;
    ScaleToolState& state = StateOf(tool);
    const int a = AxisOfHandle(handle);
    // A factor beyond the largest double is refused: nothing is keyed and
    // the label keeps the last factor it showed.
    const double factor = ScaleFactorOfDrag(DragInFrame(tool, event)[a]);
    if (!std::isfinite(factor)) {
        ReportFailedStep(tool);
        return -1;
    }
    tool.activeGroup = a;
    state.factor = factor;
    Vec3 s{1.0, 1.0, 1.0};
    if (state.constrain) s = Vec3{state.factor, state.factor, state.factor};
    s[a] = state.constrain ? 1.0 : state.factor;

    bool keyed = true;
    for (int i = 0; i < tool.itemCount; ++i) {
        const auto& record = *static_cast<const ItemSnapshot*>(ToolRecord(tool, sizeof(ItemSnapshot), i));
        double values[3];
        ScaledItemValues(record, tool.centre, tool.frame, tool.inverseFrame, s, values);
        keyed &= KeyItem(tool, record.envelopes, values, 3);
    }
    if (!keyed) ReportFailedStep(tool);
    tool.services.postAdjust(tool.services.command);
    return handle;
}

void ScaleDraw(ToolFrame& tool, const DrawAccess& access) {
    ScaleToolState& state = StateOf(tool);
    const Vec3& centre = tool.centre;
    if (tool.activeGroup >= 0) {
        char label[AxisLabelSize];
        FormatToolLabel(label, sizeof label, "(%#7.3f%%)", state.factor * 100.0);
        DrawToolLabel(access, centre, label);
    }
    const HandleScale s = HandleScaleByDraw(tool, AxisHandlePreset, access, centre);
    for (int a = 0; a < 3; ++a) {
        const int first = 17 * a;
        // q[0]: the middle of the outer square; q[1-4] inner square, q[5-8]
        // outer square, both in ring order.
        Vec3 q[9];
        q[0] = PlaceHandle(state.slots[first + 2].p, s, centre);
        for (int c = 0; c < 8; ++c) q[1 + c] = PlaceHandle(state.slots[first + 10 + c].p, s, centre);
        DrawAxisLine(access, a, tool.activeGroup, state.constrain, centre, q[0]);
        for (int c = 1; c <= 4; ++c) {
            const int next = c % 4 + 1;
            DrawQuad(access, q[c], q[c + 4], q[next + 4], q[next]);
        }
        // The outer face: its corners around the square, so the whole face
        // is filled (a crossed order would fill two triangles of it).
        DrawQuad(access, q[5], q[6], q[7], q[8]);
    }
}

constexpr ToolKind ScaleKind{sizeof(ScaleToolState), sizeof(ItemSnapshot), &ScaleToolLive, AxisHandleCount,
                             nullptr,                 ResetScale,           FillItemSnapshot, BuildScaleGeometry,
                             ScaleMouseDown,          ScaleDraw,            ScaleHandle,      ScaleAdjust};

}  // namespace

// One unit along the axis doubles the offsets, minus one collapses them.
// Rounded in the current (nearest, ties to even) mode, then multiplied, so
// the factor is always a whole multiple of 0.0001.
double ScaleFactorOfDrag(double along) { return std::nearbyint((along + 1.0) * 10000.0) * 0.0001; }

void ScaledItemValues(const ItemSnapshot& record, const Vec3& centre, const Mat3& frame, const Mat3& inverseFrame,
                      const Vec3& s, double values[3]) {
    const Vec3& p = record.worldPosition;
    const Vec3& c = centre;
    Vec3 d;
    Vec3MulMat3(d, Vec3{p.x - c.x, p.y - c.y, p.z - c.z}, inverseFrame);
    d = Vec3{d.x * s.x, d.y * s.y, d.z * s.z};
    Vec3MulMat3(d, d, frame);
    const Vec3 local = LocalFromWorld(record, Vec3{d.x + c.x, d.y + c.y, d.z + c.z});
    values[0] = local.x;
    values[1] = local.y;
    values[2] = local.z;
}

int ActivateScaleTool(int, GlobalLookup global, void* local, void*) {
    return ActivateToolKind<ScaleKind>(global, local);
}
