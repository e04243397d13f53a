// Which of an item's vectors the host drives, so that their values must
// come from the parameter query instead of the channel keys.
#pragma once

#include "module/HostBinding.h"
#include "module/host/ItemInfo.h"

// Bit 0 position, bit 1 rotation, bit 2 scale driven; 7 all three. Not an
// axis mask: it lines up with the *ByQuery bits of TransformReadFlags.
using DrivenMask = unsigned;
inline constexpr DrivenMask PositionDriven = 1;
inline constexpr DrivenMask RotationDriven = 2;
inline constexpr DrivenMask ScaleDriven = 4;
inline constexpr DrivenMask AllDriven = 7;

// 7 when the item has an enabled item motion handler; otherwise the
// ControlTest variant of the run's test (RunDrivenTest). The Unset variant
// gives 0 (nothing driven), without a host call.
DrivenMask ItemDrivenMask(const ItemInfo3* itemInfo, ItemId item, const DrivenTest& test);

// The test's variant alone (0 for Unset).
DrivenMask ControlTest(const ItemInfo3* itemInfo, ItemId item, const DrivenTest& test);

// Hosts below build 1539: only rotation can be driven, by controller kinds
// 2 and 4, kind 1 when the item has a target, kind 3 with flags bit 0x80.
DrivenMask ControlTestLegacy(const ItemInfo3* itemInfo, ItemId item, unsigned generalFlags);

// Builds 1539 and above: nothing without flags 0x80 or 0x800; 0x80 counts
// kind 3 for every vector; 0x800 adds kinds 2 and 4 (and 1 with a target,
// 5 with the slot-30 driver) for rotation, and kind 6 for each vector whose
// slot-31 query answers non-zero. `itemInfo` must be an ItemInfo5, which
// the binding guarantees for these builds; a null slot function counts as
// answering 0.
DrivenMask ControlTestCurrent(const ItemInfo3* itemInfo, ItemId item, unsigned generalFlags);
