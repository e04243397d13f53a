// The Item Info parameter query, answered as the math types.
#pragma once

#include "math/Math.h"
#include "module/host/ItemInfo.h"

// The evaluated vector of parameter `code` (Param*) of `item` at `time`
// (seconds). An unknown item or code gives zeros, as the host writes them.
Vec3 QueryVector(const ItemInfo3* itemInfo, ItemId item, int code, double time);

// The same for an angle parameter (rotation, pivot rotation), in radians,
// exactly as the host gives it (not quantised).
Hpb QueryAngles(const ItemInfo3* itemInfo, ItemId item, int code, double time);

// True for an item of the camera kind (bits 28-31 equal to 3).
constexpr bool IsCamera(ItemId item) { return ItemKindOf(item) == ItemKindCamera; }
