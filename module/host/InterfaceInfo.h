// Interface Info: the user's state. One data record, served under the
// names "LW Interface Info 3", "4", "5" and "7"; the module reads the same
// members whatever the name. It is a snapshot taken at the lookup: the
// values and the selection list stay as they were until the next lookup.
#pragma once

#include "HostCommon.h"

extern "C" {

inline constexpr char InterfaceInfo3Name[] = "LW Interface Info 3";
inline constexpr char InterfaceInfo4Name[] = "LW Interface Info 4";
inline constexpr char InterfaceInfo5Name[] = "LW Interface Info 5";
inline constexpr char InterfaceInfo7Name[] = "LW Interface Info 7";

// General-flags bits the module tests.
inline constexpr unsigned GeneralFlagMotionDrivers = 0x80;
inline constexpr unsigned GeneralFlagControllers = 0x800;

struct InterfaceInfo {
    double currentTime;          // seconds
    const ItemId* selectedItems; // selection order, ended by 0; host-owned
    int previewFirst;            // preview range, frames
    int previewLast;
    int dynamicUpdate;           // dynamic-update mode, 0 = off
    unsigned generalFlags;
};

}  // extern "C"

static_assert(offsetof(InterfaceInfo, selectedItems) == 8);
