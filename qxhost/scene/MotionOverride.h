// A value the host reports for a motion vector instead of its channels, as
// a motion plug-in or controller would (the script's `motion` statement).
#pragma once

#include "qxhost/scene/Triple.h"

namespace qxhost {

struct MotionOverride {
    bool active = false;
    Triple value{};  // position in metres, rotation in radians, scale factor
};

}  // namespace qxhost
