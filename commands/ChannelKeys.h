// Keying an item's motion channels at the run's current time.
#pragma once

#include "module/HostBinding.h"

// Axis locks and the axes to write: bit 0 X (heading), 1 Y (pitch), 2 Z
// (bank); 7 all three.
using AxisMask = unsigned;
inline constexpr AxisMask AllAxes = 7;

// Keys values[i] into channel skip + i of `group` for each axis i set in
// `axes`, at the Interface Info current time: the key already at that time
// takes the value, else a new key is created there. Axes not in the mask
// are stepped over untouched. Stops at the first missing channel (a group
// shorter than skip + 3, or null); a channel without an envelope is left
// alone. When a value to write is NaN or infinite, nothing is written and
// the user sees "err".
void WriteChannelKeys(const HostServices& services, ChannelGroupId group, const double values[3], int skip,
                      AxisMask axes);
