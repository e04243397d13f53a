// Paste the copied pivot position or rotation by the host's pivot
// commands, which act on the selection: each item is selected in turn,
// then the user's selection is put back.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "commands/ChannelKeys.h"
#include "commands/EditRun.h"
#include "commands/VectorMemory.h"
#include "module/Memory.h"
#include "module/Servers.h"
#include "module/TextFormat.h"
#include "scene/ParameterQuery.h"

namespace {

// Issues `prefix` followed by the item's identifier as eight hexadecimal
// digits ("SelectItem 10000000").
void IssueWithItem(const GenericLocal* local, const char* prefix, ItemId item) {
    char text[32];
    const std::size_t length = std::strlen(prefix);
    std::memcpy(text, prefix, length);
    FormatHex32(static_cast<std::uint32_t>(item), text + length, FormatTerminate);
    local->evaluate(local->data, text);
}

constexpr EditRunOptions PivotOptions{1, false, PauseRule::SeveralItems};

// pivotCode: ParamPivotPosition or ParamPivotRotation.
int PastePivot(GlobalLookup global, void* localRecord, int pivotCode) {
    EditRun run;
    if (const int status = BeginEditRun(global, localRecord, PivotOptions, run); status != CommandGoesOn)
        return status;
    const HostServices& services = run.services;
    const GenericLocal* local = run.local;
    const int count = run.count;
    // The selection commands below change the host's selection; work from a
    // copy taken before the first of them, whatever the host does to its
    // list.
    auto* items = static_cast<ItemId*>(AllocateAligned(static_cast<std::size_t>(count) * sizeof(ItemId)));
    if (!items) {
        services.messages->error("err", nullptr);
        return CommandDone;
    }
    std::memcpy(items, run.items, static_cast<std::size_t>(count) * sizeof(ItemId));

    const bool rotation = pivotCode == ParamPivotRotation;
    const int lockCode = rotation ? ParamRotation : ParamPosition;
    const Vec3& copied = rotation ? VectorMemory.pivotRotation : VectorMemory.pivotPosition;
    const char* command = rotation ? "PivotRotation" : "PivotPosition";
    const double time = services.interfaceInfo->currentTime;

    EditItems(run, [&] {
        for (int i = 0; i < count; ++i) {
            const ItemId item = items[i];
            IssueWithItem(local, "SelectItem ", item);
            const AxisMask locked = services.itemInfo->axisLocks(item, lockCode) & AllAxes;
            if (locked == AllAxes) continue;
            // Locked axes keep the item's current pivot value, in the units
            // the host command takes (degrees for the rotation).
            Vec3 current = QueryVector(services.itemInfo, item, pivotCode, time);
            if (rotation) {
                Hpb degrees{current.x, current.y, current.z};
                QuantizeHpbToDegrees(degrees, 1);
                current = Vec3{degrees.heading, degrees.pitch, degrees.bank};
            }
            Vec3 values;
            for (int axis = 0; axis < 3; ++axis) values[axis] = locked & (1u << axis) ? current[axis] : copied[axis];
            // A pivot that is not finite (copied from, or kept on, an item
            // whose host values are not) is no command the host can read:
            // the item keeps its pivot and the user sees "err", as the key
            // writers do for such values.
            if (!std::isfinite(values.x) || !std::isfinite(values.y) || !std::isfinite(values.z)) {
                services.messages->error("err", nullptr);
                continue;
            }
            char text[128];
            std::snprintf(text, sizeof text, "%s %.9g %.9g %.9g", command, values.x, values.y, values.z);
            local->evaluate(local->data, text);
        }
        // The last item is selected already; add the others from the
        // second-to-last back to the first.
        for (int i = count - 2; i >= 0; --i) IssueWithItem(local, "AddToSelection ", items[i]);
    });
    FreeAligned(items);
    return CommandDone;
}

}  // namespace

int ActivatePastePivotPosition(int, GlobalLookup global, void* local, void*) {
    return PastePivot(global, local, ParamPivotPosition);
}

int ActivatePastePivotRotation(int, GlobalLookup global, void* local, void*) {
    return PastePivot(global, local, ParamPivotRotation);
}
