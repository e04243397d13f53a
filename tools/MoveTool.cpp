// The two move tools: one tool with two frames. QX_cMove moves along the
// axes of the centre item; QX_vMove along a frame whose Z axis points from
// the centre item to the last selected item. The arrows sit at the last
// selected item and travel with it while dragged.

#include <cmath>

#include "math/Math.h"
#include "module/Servers.h"
#include "tools/AxisTool.h"
#include "tools/MoveTool.h"

namespace {

constexpr const char* SingleLabel = "(%#+.6f)";
constexpr const char* VectorLabel = "(%#+.6f)(%#+.6f)(%#+.6f)";

MoveToolState& StateOf(ToolFrame& tool) { return static_cast<MoveToolState&>(tool); }

const ItemSnapshot& LastRecord(ToolFrame& tool) {
    return *static_cast<const ItemSnapshot*>(ToolRecord(tool, sizeof(ItemSnapshot), tool.itemCount - 1));
}

void SetupMove(ToolFrame& tool) {
    StateOf(tool).variant = 0;
    StateOf(tool).labelFormat = SingleLabel;
}

void SetupVectorMove(ToolFrame& tool) {
    StateOf(tool).variant = 1;
    StateOf(tool).labelFormat = SingleLabel;
}

void ResetMove(ToolFrame& tool) { StateOf(tool).labelValues = Vec3{0.0, 0.0, 0.0}; }

// QX_vMove: Z from the centre item towards the last item, X level. Two
// points that coincide or lie on a line along a world axis give no such
// frame, and the world's is used; so do two points whose difference is
// not finite (one of them at infinity, or 1e308 either side of the origin):
// they have no direction to aim along.
void AimFrameAtLastItem(ToolFrame& tool) {
    const Vec3& last = LastRecord(tool).worldPosition;
    Vec3 z{last.x - tool.centre.x, last.y - tool.centre.y, last.z - tool.centre.z};
    const unsigned mask = SignificantMask(z);
    Vec3 x, y;
    if ((mask & (mask - 1)) == 0 || Vec3Normalize(z, z) != 0 || Vec3CrossNormalize(x, Vec3{0.0, 1.0, 0.0}, z) != 0 ||
        Vec3CrossNormalize(y, z, x) != 0) {
        UseWorldCoordinates(tool.services.messages, tool.centre, tool.frame, tool.inverseFrame);
        return;
    }
    const Vec3 rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            tool.frame.m[3 * r + c] = rows[r][c];
            tool.inverseFrame.m[3 * c + r] = rows[r][c];
        }
}

void BuildMoveGeometry(ToolFrame& tool) {
    MoveToolState& state = StateOf(tool);
    if (state.variant == 1 && tool.centreItem) AimFrameAtLastItem(tool);
    state.slots[0].p = LastRecord(tool).worldPosition;
    TransformAxisHandles(state.slots, tool.frame);
}

void MoveMouseDown(ToolFrame& tool, const ToolEvent& event) {
    MoveToolState& state = StateOf(tool);
    state.constrain = (event.flags & ToolEventConstrain) != 0;
    state.labelFormat = state.constrain ? VectorLabel : SingleLabel;
}

int MoveHandle(ToolFrame& tool, const ToolEvent& event, int handle, double out[3]) {
    const PointSlot* slots = StateOf(tool).slots;
    return PlaceAxisHandle(tool, slots, slots[0].p, event, handle, out);
}

int MoveAdjust(ToolFrame& tool, const ToolEvent& event, int handle) {
    if (!IsAxisHandle(handle)) return -1;
    MoveToolState& state = StateOf(tool);
    const int a = AxisOfHandle(handle);

    // The drag in frame coordinates, kept along the picked axis (or across
    // it, with constrain), back in world coordinates.
    Vec3 l = DragInFrame(tool, event);
    if (state.constrain) {
        l[a] = 0.0;
    } else {
        const double along = l[a];
        l = Vec3{0.0, 0.0, 0.0};
        l[a] = along;
    }
    Vec3 v;
    Vec3MulMat3(v, l, tool.frame);
    // A drag beyond the largest double (in the frame, or back in the world)
    // moves nothing: the step is refused and the label keeps its value.
    if (!(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))) {
        ReportFailedStep(tool);
        return -1;
    }
    tool.activeGroup = a;

    const Vec3& last = LastRecord(tool).worldPosition;
    state.slots[0].p = Vec3{last.x + v.x, last.y + v.y, last.z + v.z};
    if (state.constrain) {
        state.labelValues = v;
    } else {
        const double length = Vec3Length(v);
        state.labelValues.x = v[a] < 0.0 ? -length : length;
    }

    bool keyed = true;
    for (int i = 0; i < tool.itemCount; ++i) {
        const auto& record = *static_cast<const ItemSnapshot*>(ToolRecord(tool, sizeof(ItemSnapshot), i));
        double values[3];
        MovedItemValues(record, v, values);
        keyed &= KeyItem(tool, record.envelopes, values, 3);
    }
    if (!keyed) ReportFailedStep(tool);
    tool.services.postAdjust(tool.services.command);
    return handle;
}

void MoveDraw(ToolFrame& tool, const DrawAccess& access) {
    MoveToolState& state = StateOf(tool);
    const Vec3& origin = state.slots[0].p;
    if (tool.activeGroup >= 0) {
        char label[AxisLabelSize];
        const Vec3& v = state.labelValues;
        FormatToolLabel(label, sizeof label, state.labelFormat, v.x, v.y, v.z);
        DrawToolLabel(access, origin, label);
    }
    const HandleScale s = HandleScaleByDraw(tool, AxisHandlePreset, access, origin);
    for (int a = 0; a < 3; ++a) {
        const int first = 17 * a;
        Vec3 p[5];
        p[0] = PlaceHandle(state.slots[first + 1].p, s, origin);
        for (int c = 0; c < 4; ++c) p[1 + c] = PlaceHandle(state.slots[first + 10 + c].p, s, origin);
        DrawAxisLine(access, a, tool.activeGroup, state.constrain, origin, p[0]);
        DrawTriangle(access, p[0], p[1], p[2]);
        DrawTriangle(access, p[0], p[2], p[3]);
        DrawTriangle(access, p[0], p[3], p[4]);
        DrawTriangle(access, p[0], p[1], p[4]);
    }
}

constexpr ToolKind MoveKindWith(void (*setup)(ToolFrame&)) {
    return ToolKind{sizeof(MoveToolState), sizeof(ItemSnapshot), &MoveToolLive, AxisHandleCount, setup,
                    ResetMove,             FillItemSnapshot,     BuildMoveGeometry, MoveMouseDown, MoveDraw,
                    MoveHandle,            MoveAdjust};
}

constexpr ToolKind MoveKind = MoveKindWith(SetupMove);
constexpr ToolKind VectorMoveKind = MoveKindWith(SetupVectorMove);

}  // namespace

void MovedItemValues(const ItemSnapshot& record, const Vec3& v, double values[3]) {
    const Vec3& p = record.worldPosition;
    const Vec3 local = LocalFromWorld(record, Vec3{p.x + v.x, p.y + v.y, p.z + v.z});
    values[0] = local.x;
    values[1] = local.y;
    values[2] = local.z;
}

int ActivateMoveTool(int, GlobalLookup global, void* local, void*) { return ActivateToolKind<MoveKind>(global, local); }

int ActivateVectorMoveTool(int, GlobalLookup global, void* local, void*) {
    return ActivateToolKind<VectorMoveKind>(global, local);
}
