// Reading an item's local transform: from its channel values, or, for the
// vectors the host drives, from the Item Info parameter query.
#pragma once

#include "math/Math.h"
#include "module/host/ChannelInfo.h"
#include "module/host/ItemInfo.h"

// An item's own transform relative to its parent.
struct ItemTransform {
    Vec3 position;
    Hpb rotation;  // radians
    Vec3 scale;    // factors
};

// ReadItemTransform flags: which vectors to fill, and which of them to take
// from the parameter query instead of the channels. The low three bits line
// up with a DrivenMask, so callers pass ItemDrivenMask(...) | Fill*.
using TransformReadFlags = int;
inline constexpr TransformReadFlags PositionByQuery = 0x01;
inline constexpr TransformReadFlags RotationByQuery = 0x02;
inline constexpr TransformReadFlags ScaleByQuery = 0x04;
inline constexpr TransformReadFlags FillPosition = 0x10;
inline constexpr TransformReadFlags FillRotation = 0x20;
inline constexpr TransformReadFlags FillScale = 0x40;

// Fills the vectors of `out` that `flags` asks for with `item`'s values at
// `time` (seconds); the others are left as they were. Channel values come
// from the first nine channels of the item's group (position X, Y, Z,
// rotation H, P, B, scale X, Y, Z). A rotation read by the query is passed
// through QuantizeHpb (nudge 0), one read from channels is not. A camera's
// scale is always (1, 1, 1), read from nowhere.
//
// Should the group hold fewer channels than that (or be null), reading
// stops at the first missing channel: the components from there on keep
// the values they had in `out`, and vectors read by the query are still
// read.
void ReadItemTransform(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, ItemId item, double time,
                       ItemTransform& out, TransformReadFlags flags);
