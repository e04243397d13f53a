// World transforms of items, composed up the parent chain.
//
// The hierarchy rule (row vectors): a point q in item i's own coordinates
// lands in its parent's coordinates at
//   (q - piv(i)) × S(scl(i)) × R(rot(i)) × R(prot(i)) + pos(i),
// repeated for the parent, the grandparent, ... up to an item without
// parent. Pivot position and pivot rotation are always read at time 0,
// whatever `time` is given; everything else at `time` (seconds). A camera's
// scale never enters. A rotation enters only when SignificantMask of it is
// non-zero, a pivot rotation only when NonZeroMask of it is (then after
// QuantizeHpb with nudge 1).
//
// Two variants of each operation:
// - FromChannels (commands): position, rotation and scale from the channel
//   values, or from the parameter query for the vectors ItemDrivenMask
//   reports driven under `driven`, the run's RunDrivenTest.
// - FromQuery (tools): every value from the parameter query, rotations
//   through QuantizeHpb (nudge 0).
//
// Each call asks the host afresh for every item of the chain. None of them
// allocates or recurses, so chains of any depth are fine; the cost is
// linear in the depth.
#pragma once

#include "math/Math.h"
#include "module/HostBinding.h"
#include "module/host/ChannelInfo.h"
#include "module/host/ItemInfo.h"

// World position of the item's pivot point (its own rotation, pivot and
// scale do not enter). `item` must not be none.
void WorldPositionFromChannels(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, ItemId item, double time,
                               Vec3& out, const DrivenTest& driven);
void WorldPositionFromQuery(const ItemInfo3* itemInfo, ItemId item, double time, Vec3& out);

// Local-to-world rotation: R(rot(item)) × R(prot(item)) × R(rot(parent)) ×
// ... up to the root; no scale. Identity for none.
void WorldRotationFromChannels(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, ItemId item, double time,
                               Mat3& out, const DrivenTest& driven);
void WorldRotationFromQuery(const ItemInfo3* itemInfo, ItemId item, double time, Mat3& out);

// World-to-local rotation, the inverse (transpose) of the world rotation,
// built from the exact inverse factors. Identity for none.
void InverseWorldRotationFromChannels(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, ItemId item,
                                      double time, Mat3& out, const DrivenTest& driven);
void InverseWorldRotationFromQuery(const ItemInfo3* itemInfo, ItemId item, double time, Mat3& out);

// Inverse of the linear part of the item's local-to-world transform, scales
// included: of S(scl(item)) × R(rot(item)) × R(prot(item)) × S(scl(parent))
// × ... A zero scale component counts as 1. Identity for none.
//
// A world point w is, in the coordinates of p's children,
//   (w - world position of p) × InverseWorldRotationScale(p) + piv(p).
void InverseWorldRotationScaleFromChannels(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, ItemId item,
                                           double time, Mat3& out, const DrivenTest& driven);
void InverseWorldRotationScaleFromQuery(const ItemInfo3* itemInfo, ItemId item, double time, Mat3& out);
