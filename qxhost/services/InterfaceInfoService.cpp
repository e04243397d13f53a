// Interface Info: a snapshot of the user's state, taken at each lookup.
#include <vector>

#include "qxhost/Host.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

InterfaceInfo record{};
// The record's selection list; replaced only by the next lookup, so the
// module may keep reading it while it changes the selection.
std::vector<ItemId> selection;

}  // namespace

const InterfaceInfo* TakeInterfaceInfo(Host& host) {
    const Scene& scene = host.GetScene();
    selection.assign(scene.selection.begin(), scene.selection.end());
    selection.push_back(0);
    record.currentTime = scene.currentTime;
    record.selectedItems = selection.data();
    record.previewFirst = scene.previewFirst;
    record.previewLast = scene.previewLast;
    record.dynamicUpdate = host.dynamicUpdate;
    record.generalFlags = host.generalFlags;
    return &record;
}

}  // namespace qxhost
