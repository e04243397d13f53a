#include "math/Vec3.h"

#include <cmath>

// A sum of squares that overflows counts as degenerate: scaling by
// 1/sqrt(inf) would turn the vector into zeros reported as a unit vector.

int Vec3Normalize(Vec3& out, const Vec3& v) {
    const double q = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!(q > 0 && q < INFINITY)) return 1;
    const double s = 1.0 / std::sqrt(q);
    out = {v.x * s, v.y * s, v.z * s};
    return 0;
}

int Vec3CrossNormalize(Vec3& out, const Vec3& a, const Vec3& b) {
    const Vec3 c = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const double q = c.x * c.x + c.y * c.y + c.z * c.z;
    if (!(q > 0 && q < INFINITY)) {
        out = {0, 0, 0};
        return 1;
    }
    const double s = 1.0 / std::sqrt(q);
    out = {c.x * s, c.y * s, c.z * s};
    return 0;
}
