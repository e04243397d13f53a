// When a value counts as zero: component masks and the guarded reciprocal.
// A mask has bit i set for component i (x or heading, y or pitch, z or
// bank); 0 means none, 7 all three.
#pragma once

#include <cmath>

#include "math/Conventions.h"
#include "math/Hpb.h"
#include "math/Vec3.h"

// Components with magnitude not below ZeroThreshold; a NaN counts.
unsigned SignificantMask(const Vec3& v);
unsigned SignificantMask(const Hpb& a);

// Components that are not exactly zero (-0.0 is zero); a NaN counts.
unsigned NonZeroMask(const Vec3& v);
unsigned NonZeroMask(const Hpb& a);

// 1 / s, but exactly 1 for s == 0 (either sign) and for a scale so small
// that 1 / s overflows, so that a zero scale acts as no scale. NaN gives NaN.
// Inline, for the world walks.
inline double SafeReciprocal(double s) {
    // A scale so small that its reciprocal overflows counts as zero too.
    const double r = 1.0 / s;
    return std::isinf(r) ? 1.0 : r;
}
