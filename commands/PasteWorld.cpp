// Paste the copied world position or rotation: each selected item's target
// is taken into its parent's space and keyed into its local channels.
#include "commands/ChannelKeys.h"
#include "commands/EditRun.h"
#include "commands/VectorMemory.h"
#include "module/Servers.h"
#include "scene/ParameterQuery.h"
#include "scene/WorldTransform.h"

namespace {

constexpr EditRunOptions WorldPasteOptions{1, true, PauseRule::SeveralItems};

// Edits the items of one run.
using WorldPasteWorker = void (*)(const EditRun& run);

int PasteWorld(GlobalLookup global, void* localRecord, WorldPasteWorker worker) {
    EditRun run;
    if (const int status = BeginEditRun(global, localRecord, WorldPasteOptions, run); status != CommandGoesOn)
        return status;
    return EditItems(run, [&] { worker(run); });
}

void KeyVector(const HostServices& services, ItemId item, const Vec3& v, int firstChannel) {
    const double values[3] = {v.x, v.y, v.z};
    WriteChannelKeys(services, services.itemInfo->channelGroup(item), values, firstChannel, AllAxes);
}

// Items from the last selected to the first; each parent is read when its
// child comes, so a parent pasted before its child moves the child along.
void PasteWorldPositions(const EditRun& run) {
    const HostServices& services = run.services;
    const ItemId* items = run.items;
    const DrivenTest& test = run.driven;
    const ItemInfo3* info = services.itemInfo;
    const double time = services.interfaceInfo->currentTime;
    WorldWalk walk(info, services.channelInfo, time, test);
    for (int i = run.count - 1; i >= 0; --i) {
        const ItemId item = items[i];
        const AxisMask free = (info->axisLocks(item, ParamPosition) & AllAxes) ^ AllAxes;
        if (free == 0) continue;

        // Locks hold in world space: a locked axis keeps the item's current
        // world coordinate.
        Vec3 p = VectorMemory.worldPosition;
        if (free != AllAxes) {
            WalkWorldPosition(walk, item, p);
            for (int axis = 0; axis < 3; ++axis)
                if (free & (1u << axis)) p[axis] = VectorMemory.worldPosition[axis];
        }
        if (const ItemId parent = WalkParent(walk, item)) {
            Vec3 w;
            Mat3 inverse;
            int exponent;
            WalkInverseWorldRotationScale(walk, parent, inverse, exponent);
            WalkWorldPosition(walk, parent, w);
            Vec3MulMat3Scaled(p, Vec3{p.x - w.x, p.y - w.y, p.z - w.z}, inverse, exponent);
            const Vec3 pivot = QueryVector(info, parent, ParamPivotPosition, time);
            p = Vec3{p.x + pivot.x, p.y + pivot.y, p.z + pivot.z};
        }
        KeyVector(services, item, p, 0);
        WorldWalkKeysWritten(walk, item);
    }
}

// Axis locks do not apply. The item's world rotation is R(rot) × R(prot) ×
// W(parent), so rot comes from worldRotation × W(parent)^-1 × R(prot)^-1.
void PasteWorldRotations(const EditRun& run) {
    const HostServices& services = run.services;
    const ItemId* items = run.items;
    const DrivenTest& test = run.driven;
    const ItemInfo3* info = services.itemInfo;
    const double time = services.interfaceInfo->currentTime;
    WorldWalk walk(info, services.channelInfo, time, test);
    for (int i = run.count - 1; i >= 0; --i) {
        const ItemId item = items[i];
        Hpb pivotRotation = QueryAngles(info, item, ParamPivotRotation, time);
        const bool pivoted = NonZeroMask(pivotRotation) != 0;
        Mat3 inversePivot;
        if (pivoted) {
            QuantizeHpb(pivotRotation, 1);
            HpbToMat3Reversed(inversePivot, Hpb{-pivotRotation.heading, -pivotRotation.pitch, -pivotRotation.bank});
        }

        Mat3 m = VectorMemory.worldRotation;
        if (const ItemId parent = WalkParent(walk, item)) {
            Mat3 p;
            WalkInverseWorldRotation(walk, parent, p);
            if (pivoted) Mat3Multiply(p, p, inversePivot);
            Mat3Multiply(m, VectorMemory.worldRotation, p);
        } else if (pivoted) {
            Mat3Multiply(m, VectorMemory.worldRotation, inversePivot);
        }
        Hpb angles;
        Mat3ToHpb(angles, m, 1);
        KeyVector(services, item, Vec3{angles.heading, angles.pitch, angles.bank}, 3);
        WorldWalkKeysWritten(walk, item);
    }
}

}  // namespace

int ActivatePasteWorldPosition(int, GlobalLookup global, void* local, void*) {
    return PasteWorld(global, local, PasteWorldPositions);
}

int ActivatePasteWorldRotation(int, GlobalLookup global, void* local, void*) {
    return PasteWorld(global, local, PasteWorldRotations);
}
