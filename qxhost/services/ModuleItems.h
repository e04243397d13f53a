// The parameter values Item Info reports for an item.
#pragma once

#include "module/host/HostCommon.h"
#include "qxhost/scene/Item.h"

namespace qxhost {

// The value the host reports for a parameter (1 position, 5 rotation in
// radians, 6 scale, 7 pivot position, 12 pivot rotation in radians) of
// `item` at `time`: motion overrides first, then the channels. False for
// another code (out is zeroed).
bool ParameterValue(const Item& item, int code, double time, double out[3]);

}  // namespace qxhost
