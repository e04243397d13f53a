// The transform clipboard: what the copy command took from an item, for the
// paste and panel commands. Module-wide, in memory only.
#pragma once

#include "math/Math.h"

struct VectorMemoryRecord {
    Vec3 worldPosition{0.0, 0.0, 0.0};  // world position of the item's pivot point
    Mat3 worldRotation{{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}};  // local-to-world, rows of unit length
    Vec3 position{0.0, 0.0, 0.0};       // local position, as keyed or driven
    Hpb rotation{0.0, 0.0, 0.0};        // local rotation, radians
    Vec3 scale{0.0, 0.0, 0.0};          // local scale; zero until the first copy
    Vec3 pivotPosition{0.0, 0.0, 0.0};  // as the parameter query gives it
    Vec3 pivotRotation{0.0, 0.0, 0.0};  // heading, pitch, bank in degrees
};

// The clipboard, holding the values above from load until the first copy.
extern VectorMemoryRecord VectorMemory;

// The local vector whose values start at `firstChannel` of the nine motion
// channels (0 position, 3 rotation, 6 scale; anything else gives scale),
// as three doubles in channel order.
void LocalVectorValues(const VectorMemoryRecord& memory, int firstChannel, double out[3]);
