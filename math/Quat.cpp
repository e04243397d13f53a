/*
 * Builds a quaternion from an axis and angle, and rotates vectors by two quaternion products.
 */
#include "math/Quat.h"

#include <cmath>

void QuatFromAxisAngle(Quat& out, const Vec3& axis, double angle) {
    const double half = angle * 0.5;
    const double s = std::sin(half);
    out = {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

void QuatRotateVec3(Vec3& out, const Vec3& v, const Quat& q) {
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    // (tx, ty, tz, tw) is q ⊗ (v, 0). Nothing divides by the norm, so a q of length 2 also scales
    // v by 4.
    const double tw = -x * v.x - y * v.y - z * v.z;
    const double tx = w * v.x + y * v.z - z * v.y;
    const double ty = w * v.y + z * v.x - x * v.z;
    const double tz = w * v.z + x * v.y - y * v.x;
    out = {w * tx - x * tw - z * ty + y * tz, w * ty - y * tw - x * tz + z * tx,
           w * tz - z * tw - y * tx + x * ty};
}
