// Paste the copied local position, rotation or scale into the selected
// items' channels.
#include "commands/ChannelKeys.h"
#include "commands/EditRun.h"
#include "commands/VectorMemory.h"
#include "module/Servers.h"
#include "scene/ParameterQuery.h"

namespace {

constexpr EditRunOptions PasteOptions{1, false, PauseRule::SeveralItems};

// code: ParamPosition, ParamRotation or ParamScale.
int PasteLocal(GlobalLookup global, void* localRecord, int code) {
    EditRun run;
    if (const int status = BeginEditRun(global, localRecord, PasteOptions, run); status != CommandGoesOn)
        return status;
    const HostServices& services = run.services;
    // Only the first item is tested: a camera further on is pasted like any
    // other item (its scale channels exist and take keys).
    if (code == ParamScale && IsCamera(run.items[0])) {
        services.messages->info("no affect, Camera", nullptr);
        return CommandDone;
    }

    const int firstChannel = code == ParamPosition ? 0 : code == ParamRotation ? 3 : 6;
    double values[3];
    LocalVectorValues(VectorMemory, firstChannel, values);
    return EditItems(run, [&] {
        for (int i = 0; i < run.count; ++i) {
            const AxisMask locked = services.itemInfo->axisLocks(run.items[i], code) & AllAxes;
            if (locked == AllAxes) continue;
            WriteChannelKeys(services, services.itemInfo->channelGroup(run.items[i]), values, firstChannel,
                             locked ^ AllAxes);
        }
    });
}

}  // namespace

int ActivatePastePosition(int, GlobalLookup global, void* local, void*) {
    return PasteLocal(global, local, ParamPosition);
}

int ActivatePasteRotation(int, GlobalLookup global, void* local, void*) {
    return PasteLocal(global, local, ParamRotation);
}

int ActivatePasteScale(int, GlobalLookup global, void* local, void*) { return PasteLocal(global, local, ParamScale); }
