// A viewport's view definition.
#pragma once

#include "qxhost/scene/Triple.h"

namespace qxhost {

// View type codes: 0 none, 1 top, 2 bottom, 3 back, 4 front, 5 right,
// 6 left, 7 perspective, 8 light, 9 camera, 10 schematic.
inline constexpr int ViewTypeNone = 0;
inline constexpr int ViewTypeTop = 1;
inline constexpr int ViewTypeFront = 4;
inline constexpr int ViewTypeRight = 5;
inline constexpr int ViewTypePerspective = 7;

// Views are numbered from 0; scene files define at most this many.
inline constexpr int MaxViewCount = 64;

struct View {
    int type = ViewTypeNone;
    // The point the view looks at (metres) and, for perspective views, its
    // orientation (heading, pitch, bank in degrees) and zoom, as the files
    // hold them.
    Triple aimpoint{};
    Triple rotationDegrees{};
    double zoomFactor = 1;
    // Set by a script: the view position and the world size of one pixel.
    // When unset the host derives them from the values above.
    bool hasPosition = false;
    Triple position{};
    bool hasPixelSize = false;
    double pixelSize = 0;
};

}  // namespace qxhost
