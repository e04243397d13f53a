// Item Info: the scene's items, their hierarchy and their evaluated values.
//
// Three prefix-compatible versions: "LW Item Info 3" is ItemInfo3; version 4
// appends members the module does not use; version 5 appends two queries at
// pointer-sized slots 30 and 31 (slots counted from 1). A host that offers
// version 5 may hand out the same record for all three names.
#pragma once

#include "HostCommon.h"

extern "C" {

inline constexpr char ItemInfo3Name[] = "LW Item Info 3";
inline constexpr char ItemInfo4Name[] = "LW Item Info 4";
inline constexpr char ItemInfo5Name[] = "LW Item Info 5";

// Item Info server-name class of item motion handlers.
inline constexpr char ItemMotionHandlerClass[] = "ItemMotionHandler";

// Item flags bit 0: the item is active.
inline constexpr unsigned ItemFlagActive = 1;
// Server flags bit 0: the server is disabled.
inline constexpr unsigned ServerFlagDisabled = 1;

struct ItemInfo3 {
    // First item of a kind in host order. kind: item kind - 1 (0 object,
    // 1 light, 2 camera, 3 bone); owner: for bones 0x10000000 | the object's
    // number, else 0. Returns 0 when there is none.
    ItemId (*first)(int kind, ItemId owner);
    // The item after `item` in the same walk, or 0 at its end.
    ItemId (*next)(ItemId item);
    // Parent, or 0.
    ItemId (*parent)(ItemId item);
    // Target item, or 0.
    ItemId (*target)(ItemId item);
    // Item name; null for an unknown item.
    const char* (*name)(ItemId item);
    // Evaluated value of a vector parameter (Param*) at `time` into out[3].
    // Rotations are in radians. An unknown item or code writes zeros.
    void (*param)(ItemId item, int code, double time, double out[3]);
    // The item's channel group; its first nine channels are position X, Y,
    // Z, rotation H, P, B, scale X, Y, Z. Null for an unknown item.
    ChannelGroupId (*channelGroup)(ItemId item);
    // Name of the index-th server (from 1) of `serverClass` on the item, or
    // null when there are fewer.
    const char* (*server)(ItemId item, const char* serverClass, int index);
    // Flags of that server (ServerFlagDisabled); 0 when absent.
    unsigned (*serverFlags)(ItemId item, const char* serverClass, int index);
    // Controller kinds of the three components of a parameter into out[3].
    void (*controller)(ItemId item, int code, int out[3]);
    // Item flags (ItemFlagActive).
    unsigned (*flags)(ItemId item);
    // Axis locks of a parameter: bit 0 X (heading), 1 Y (pitch), 2 Z (bank).
    unsigned (*axisLocks)(ItemId item, int code);
    // Slots 13-24: host members the module does not use.
    void* reserved3[12];
};

struct ItemInfo4 {
    ItemInfo3 base;
    // Slots 25-29: host members the module does not use.
    void* reserved4[5];
};

struct ItemInfo5 {
    ItemInfo4 base;
    // Slot 30: non-zero when a rotation driver of the host's own is active
    // on the item (counts controller kind 5).
    int (*rotationDriver)(ItemId item);
    // Slot 31: non-zero when the host drives the parameter (`code`) by an
    // expression-like controller (counts controller kind 6).
    int (*vectorDriver)(ItemId item, int code);
};

}  // extern "C"

static_assert(offsetof(ItemInfo3, axisLocks) == 11 * sizeof(void*));
static_assert(sizeof(ItemInfo3) == 24 * sizeof(void*));
static_assert(sizeof(ItemInfo4) == 29 * sizeof(void*));
static_assert(offsetof(ItemInfo5, rotationDriver) == 29 * sizeof(void*), "slot 30");
static_assert(offsetof(ItemInfo5, vectorDriver) == 30 * sizeof(void*), "slot 31");
