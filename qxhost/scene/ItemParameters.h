// The values the host reports for an item's parameters, by their Item Info
// codes (ParamPosition ... ParamPivotRotation, module/host/HostCommon.h):
// what the services hand the module and what the host's own world
// placement is built from.
#pragma once

#include "module/host/HostCommon.h"
#include "qxhost/scene/Item.h"

namespace qxhost {

// The vector of a parameter code (position, rotation, scale); false for
// any other code.
bool MotionVectorOfParamCode(int code, MotionVector& vector);

// The value of parameter `code` of `item` at `time` (seconds): position in
// metres, rotation in radians, scale, pivot position, pivot rotation in
// radians; motion overrides first, then the channels. False for another
// code (out is zeroed).
bool ParameterValue(const Item& item, int code, double time, double out[3]);

// The same as a Triple; zeros for another code.
Triple ParameterValue(const Item& item, int code, double time);

}  // namespace qxhost
