// Interface Info: a snapshot of the user's state, taken at each lookup.
#include "qxhost/Host.h"
#include "qxhost/state/ServiceState.h"
#include "qxhost/services/Services.h"

namespace qxhost {

// Every call refills the same record and list in the host's state, so a pointer from an earlier
// lookup shows the newer values.
const InterfaceInfo* TakeInterfaceInfo(Host& host) {
    const Scene& scene = host.GetScene();
    ServiceState& state = host.Services();
    state.selectedItems.assign(scene.selection.begin(), scene.selection.end());
    // The closing 0 ends the list, also for an empty selection. It is added before data() is
    // taken, as growing may move the storage.
    state.selectedItems.push_back(0);
    InterfaceInfo& record = state.interfaceInfo;
    record.currentTime = scene.currentTime;
    record.selectedItems = state.selectedItems.data();
    record.previewFirst = scene.previewFirst;
    record.previewLast = scene.previewLast;
    record.dynamicUpdate = host.dynamicUpdate;
    record.generalFlags = host.generalFlags;
    return &record;
}

}  // namespace qxhost
