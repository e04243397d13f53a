// "LW Command Interface": the lookup's value is itself a CommandFunction.
#pragma once

#include "HostCommon.h"

extern "C" {
inline constexpr char CommandInterfaceName[] = "LW Command Interface";
}
