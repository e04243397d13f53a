// Checks of the item identifiers the module passes to the services.
#pragma once

#include "module/host/HostCommon.h"
#include "qxhost/scene/ItemParameters.h"
#include "qxhost/scene/Item.h"

namespace qxhost {

class Host;

// The scene item `id` names, or null after logging misuse of `entry`
// (an identifier that names no item of the scene, 0 included).
Item* ItemFromModule(Host& host, ItemId id, const char* entry);

}  // namespace qxhost
