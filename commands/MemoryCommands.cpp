// Memorize an item as the reference centre; copy an item's vectors.
#include <cstdio>

#include "commands/EditRun.h"
#include "commands/VectorMemory.h"
#include "module/Servers.h"
#include "scene/DrivenTest.h"
#include "scene/ItemTransform.h"
#include "scene/ParameterQuery.h"
#include "scene/WorldTransform.h"

// Always the version-3 names, whatever the build: the memorize command
// predates the newer services and reads nothing they changed.
int ActivateMemItem(int, GlobalLookup global, void*, void*) {
    const auto* interfaceInfo = static_cast<const InterfaceInfo*>(global(InterfaceInfo3Name, 0));
    const auto* itemInfo = static_cast<const ItemInfo3*>(global(ItemInfo3Name, 0));
    const auto* messages = static_cast<const InfoMessages*>(global(InfoMessagesName, 0));
    if (!interfaceInfo || !itemInfo || !messages) return CommandMissingService;
    // SelectedItems hands back an empty 0-ended list when the host has none, so index 0 can be
    // read and a 0 there means nothing is selected. Only the first selected item is taken.
    const ItemId item = SelectedItems(interfaceInfo)[0];
    if (!item) return CommandDone;
    ReferenceItem = item;
    messages->info("cRot memorized", itemInfo->name(item));
    return CommandDone;
}

namespace {
// The copy only reads: it never reaches EditItems.
constexpr EditRunOptions CopyOptions{1, true, PauseRule::SeveralItems};
}  // namespace

int ActivateCopyMemVec(int, GlobalLookup global, void* localRecord, void*) {
    EditRun run;
    if (const int status = BeginEditRun(global, localRecord, CopyOptions, run); status != CommandGoesOn)
        return status;
    const HostServices& services = run.services;
    const ItemInfo3* itemInfo = services.itemInfo;
    const ItemId item = run.items[0];
    // BeginEditRun checks the minimum of one item before it refreshes, and the refresh may leave
    // the selection empty, so 0 has to be tested again here.
    if (!item) return CommandDone;
    const DrivenTest& test = run.driven;
    const double time = services.interfaceInfo->currentTime;

    // Driven vectors come from the host's evaluated values, the others from
    // the channels' keys.
    ItemTransform own{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}};
    const DrivenMask driven = ItemDrivenMask(itemInfo, item, test);
    ReadItemTransform(itemInfo, services.channelInfo, item, time, own,
                      static_cast<TransformReadFlags>(driven) | FillPosition | FillRotation | FillScale);

    VectorMemoryRecord copy;
    copy.position = own.position;
    copy.rotation = own.rotation;
    copy.scale = own.scale;
    copy.pivotPosition = QueryVector(itemInfo, item, ParamPivotPosition, 0.0);
    Hpb pivotRotation = QueryAngles(itemInfo, item, ParamPivotRotation, 0.0);
    // PastePivot prints these numbers straight into the host's PivotRotation command, which takes
    // degrees. With the nudge a quarter turn is stored as 90.00000762939453.
    QuantizeHpbToDegrees(pivotRotation, 1);
    copy.pivotRotation = Vec3{pivotRotation.heading, pivotRotation.pitch, pivotRotation.bank};
    WorldPositionFromChannels(itemInfo, services.channelInfo, item, time, copy.worldPosition, test);
    WorldRotationFromChannels(itemInfo, services.channelInfo, item, time, copy.worldRotation, test);
    // Mat3ToHpb, used when this rotation is pasted, takes the pitch from the arcsine of entry (2,
    // 1) and so needs unit rows. A row of length 2 holding 1 there would clamp to -90 degrees,
    // where the normalised 0.5 gives -30.
    Mat3NormalizeRows(copy.worldRotation);
    VectorMemory = copy;

    char text[96];
    // Six significant digits are for display only; the clipboard keeps the full doubles. Three
    // values of at most 13 characters plus punctuation fit the buffer.
    std::snprintf(text, sizeof text, "<%g, %g, %g>", copy.worldPosition.x, copy.worldPosition.y,
                  copy.worldPosition.z);
    services.messages->info(text, itemInfo->name(item));
    return CommandDone;
}
