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

// out = v / |v|. Returns 0, or 1 when |v|² is zero, NaN or overflows; out
// is then left as it was. out may be v.
int Vec3Normalize(Vec3& out, const Vec3& v);

// out = (a × b) / |a × b|. Returns 0, or 1 when the cross product has no
// direction (parallel or zero inputs, NaN, overflow); out is then (0, 0, 0).
// out may be a or b.
int Vec3CrossNormalize(Vec3& out, const Vec3& a, const Vec3& b);
