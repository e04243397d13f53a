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
// linear in the depth. A WorldWalk (below) gives the same results for many
// items of one snapshot, reading each parent once.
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
// Where the scales pass 2^±400 the matrix is folded from a power of two as
// far as doubles reach; WalkInverseWorldRotationScale keeps it apart.
void InverseWorldRotationScaleFromChannels(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, ItemId item,
                                           double time, Mat3& out, const DrivenTest& driven);
void InverseWorldRotationScaleFromQuery(const ItemInfo3* itemInfo, ItemId item, double time, Mat3& out);

// One snapshot's walks: the same eight results, bit for bit, with what the
// walks read of the items met as parents kept for every item below them.
// An item becomes a kept entry when a walk reaches it as a parent or an
// inverse is asked of it (those are asked of parents); its values, its
// rotation matrices and its parent are read once, and its world position
// and inverses are composed once. What the walks read and composed of the
// last item walked that is no entry is held until another is walked, and
// becomes its entry should it be met as a parent next: record fills in
// the scene's order meet each item of a chain as a parent right after
// walking it. Kept or not, each level is composed by the same functions in
// the same order: floating-point products do not regroup.
//
// A walk holds one time and one source (the channels with a run's driven
// test, or the query). While it lives nothing it read may change, except
// through keys written by the caller, which it reports with
// WorldWalkKeysWritten. It frees what it kept when it goes out of scope.
// Should its memory fail, every call gives the plain walk's answer.
struct WorldWalkEntry;
struct WorldWalkSlot {
    unsigned tag;
    int index;
};

// The walk's own record; only scene/WorldTransform.cpp reads it.
struct WorldWalkState {
    const ItemInfo3* itemInfo = nullptr;  // with channelInfo, driven and time: the source
    const ChannelInfo* channelInfo = nullptr;  // null: every value from the query
    DrivenTest driven{};
    double time = 0.0;
    WorldWalkEntry** blocks = nullptr;  // entries, in blocks that never move
    int count = 0;
    int blockCount = 0;
    int blockSlots = 0;
    // By item, open addressing: entry index + 1 (0 free) and the low half of
    // the item's hash, so that a probe reads no entry but its own.
    WorldWalkSlot* slots = nullptr;
    int slotCount = 0;     // a power of two, or 0
    unsigned clock = 1;    // composed results older than this are stale
    WorldWalkEntry* own = nullptr;  // the last item walked that is no entry, until it becomes one
    ItemId foundItem = 0;  // the last item looked up, and its entry index or -1
    int foundIndex = -1;
    bool plain = true;     // no memory: plain walks
};

class WorldWalk {
  public:
    // A walk that keeps what it reads: over the channel values with the
    // run's driven test, or (channelInfo null) over the query.
    WorldWalk(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, double time, const DrivenTest& driven);
    WorldWalk(const ItemInfo3* itemInfo, double time);
    // A walk that keeps nothing (the plain walks) over the given source.
    static WorldWalk Plain(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, double time,
                           const DrivenTest& driven);
    ~WorldWalk();
    WorldWalk(const WorldWalk&) = delete;
    WorldWalk& operator=(const WorldWalk&) = delete;

  private:
    friend struct WorldWalkAccess;
    WorldWalk(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, double time, const DrivenTest& driven,
              bool keeps);
    WorldWalkState state;
};

// Keys of `item` were written: its channel values and every position,
// rotation and scale the host evaluates (the query, driven vectors) are
// read again when next needed. Pivots, which keys do not move, are kept.
void WorldWalkKeysWritten(WorldWalk& walk, ItemId item);

void WalkWorldPosition(WorldWalk& walk, ItemId item, Vec3& out);
void WalkWorldRotation(WorldWalk& walk, ItemId item, Mat3& out);
// Both in one walk up the chain: WalkWorldRotation's and WalkWorldPosition's
// results. With `parentInverses`, the walk also composes on its way the
// inverses of the item's parent, which WalkInverseWorldRotations then gives.
void WalkWorldRotationAndPosition(WorldWalk& walk, ItemId item, Mat3& rotation, Vec3& position,
                                  bool parentInverses = false);
void WalkInverseWorldRotation(WorldWalk& walk, ItemId item, Mat3& out);
// The inverse with scales as out × 2^exponent: exponent is 0 unless the
// chain's scales (or their reciprocals) pass 2^±400 (1e200 under 1e200),
// where the matrix alone would overflow or underflow. Without `exponent`
// the power of two is folded into out, as far as doubles reach.
void WalkInverseWorldRotationScale(WorldWalk& walk, ItemId item, Mat3& out, int& exponent);
void WalkInverseWorldRotationScale(WorldWalk& walk, ItemId item, Mat3& out);
// Both inverses in one walk up the chain: WalkInverseWorldRotation's and
// WalkInverseWorldRotationScale's (with its exponent) results.
void WalkInverseWorldRotations(WorldWalk& walk, ItemId item, Mat3& rotation, Mat3& scaled, int& exponent);

// Item Info parent(item), and the pivot position (the query at time 0), as
// the walk read them.
ItemId WalkParent(WorldWalk& walk, ItemId item);
Vec3 WalkPivotPosition(WorldWalk& walk, ItemId item);
