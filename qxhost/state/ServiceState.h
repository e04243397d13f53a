// What the service layer keeps for one host between the module's calls:
// the handles it gave out, the panels the module made, and the records it
// refills at each lookup. Owned by the host (Host::Services), so that no
// two hosts share any of it and a new host starts clean.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "module/host/InterfaceInfo.h"
#include "module/host/SceneInfo.h"
#include "qxhost/state/Handles.h"
#include "qxhost/state/PanelState.h"

namespace qxhost {

struct ServiceState {
    HandleTable handles;
    PanelState panels;

    // Interface Info and its selection list: replaced only by the next
    // lookup, so the module may keep reading them while it changes the
    // selection.
    InterfaceInfo interfaceInfo{};
    std::vector<ItemId> selectedItems;
    // Its exact-size copy under Host::exactRecords.
    std::unique_ptr<InterfaceInfo> exactInterfaceInfo;

    // Scene Info and the texts it points to.
    SceneInfo sceneInfo{};
    std::string sceneName;
    std::string sceneFileName;

    // Forgets what points into the scene (a new scene).
    void ForgetScene() { handles.Clear(); }
};

}  // namespace qxhost
