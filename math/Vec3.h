// Three-component vector: positions, offsets, directions, scale factors.
#pragma once

#include "math/Conventions.h"

struct Vec3 {
    double x, y, z;

    // Component i: 0 x, 1 y, 2 z (any other i gives z).
    constexpr double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    constexpr const double& operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};

static_assert(sizeof(Vec3) == 3 * sizeof(double));

// Directions and lengths of far or tiny vectors: where |v|² overflows or
// falls below the smallest normal double for a finite vector that is not
// zero, the result comes from a copy scaled by a power of two (exact), so
// 1e200 or 1e-160 has a direction and a length like 1 does. Every other
// vector gets the plain formula's result, bit for bit.

// out = v / |v|. Returns 0, or 1 when v is zero or has a component that is
// NaN or infinite; out is then left as it was. out may be v.
int Vec3Normalize(Vec3& out, const Vec3& v);

// out = (a × b) / |a × b|. Returns 0, or 1 when the cross product has no
// direction (parallel or zero inputs, NaN, a product that overflows); out
// is then (0, 0, 0). out may be a or b.
int Vec3CrossNormalize(Vec3& out, const Vec3& a, const Vec3& b);

// |v|: infinite only when the length itself is beyond the largest double
// (or a component is infinite), NaN when a component is.
double Vec3Length(const Vec3& v);
