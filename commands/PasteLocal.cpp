// Paste the copied local position, rotation or scale into the selected
// items' channels.
#include "commands/ChannelKeys.h"
#include "commands/EditConvention.h"
#include "commands/VectorMemory.h"
#include "module/Servers.h"
#include "scene/ParameterQuery.h"

namespace {

// code: ParamPosition, ParamRotation or ParamScale.
int PasteLocal(GlobalLookup global, void* localRecord, int code) {
    HostServices services{};
    if (BindHostServices(global, services) != 0) return 2;
    const auto* local = static_cast<const GenericLocal*>(localRecord);

    const ItemId* items = SelectedItems(services.interfaceInfo);
    const int count = SelectionCount(items);
    if (count == 0) return 0;
    // Only the first item is tested: a camera further on is pasted like any
    // other item (its scale channels exist and take keys).
    if (code == ParamScale && IsCamera(items[0])) {
        services.messages->info("no affect, Camera", nullptr);
        return 0;
    }

    const int firstChannel = code == ParamPosition ? 0 : code == ParamRotation ? 3 : 6;
    double values[3];
    LocalVectorValues(VectorMemory, firstChannel, values);

    const int userMode = services.interfaceInfo->dynamicUpdate;
    PauseDynamicUpdate(local, userMode, count);
    for (int i = 0; i < count; ++i) {
        const AxisMask locked = services.itemInfo->axisLocks(items[i], code) & AllAxes;
        if (locked == AllAxes) continue;
        WriteChannelKeys(services, services.itemInfo->channelGroup(items[i]), values, firstChannel,
                         locked ^ AllAxes);
    }
    RestoreDynamicUpdate(local, userMode, count);
    IssueRefresh(local);
    return 0;
}

}  // namespace

int ActivatePastePosition(int, GlobalLookup global, void* local, void*) {
    return PasteLocal(global, local, ParamPosition);
}

int ActivatePasteRotation(int, GlobalLookup global, void* local, void*) {
    return PasteLocal(global, local, ParamRotation);
}

int ActivatePasteScale(int, GlobalLookup global, void* local, void*) { return PasteLocal(global, local, ParamScale); }
