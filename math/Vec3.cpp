#include "math/Vec3.h"

#include <cmath>
#include <limits>

namespace {

// v × 2^-e, e being the binary exponent of v's largest component: a copy
// whose sum of squares neither overflows nor underflows, scaled exactly.
// False when v is zero or has a component that is not finite.
bool ScaledCopy(const Vec3& v, Vec3& out, int& e) {
    if (!(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))) return false;
    const double m = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
    if (m == 0) return false;
    e = std::ilogb(m);
    out = {std::ldexp(v.x, -e), std::ldexp(v.y, -e), std::ldexp(v.z, -e)};
    return true;
}

double SumOfSquares(const Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// The plain sum of squares serves while it is a normal finite number. One
// that overflows, or falls below the smallest normal number (its squares
// lost digits to underflow, or vanished), goes through the scaled copy, and
// every other vector keeps its plain result. A sum that overflows must
// never be used: 1/sqrt(inf) would turn the vector into zeros reported as
// a unit vector.
bool PlainSumServes(double q) { return q >= std::numeric_limits<double>::min() && q < INFINITY; }

int NormalizeInto(Vec3& out, const Vec3& v) {
    const double q = SumOfSquares(v);
    if (PlainSumServes(q)) {
        const double s = 1.0 / std::sqrt(q);
        out = {v.x * s, v.y * s, v.z * s};
        return 0;
    }
    Vec3 u;
    int e;
    if (!ScaledCopy(v, u, e)) return 1;
    const double s = 1.0 / std::sqrt(SumOfSquares(u));
    out = {u.x * s, u.y * s, u.z * s};
    return 0;
}

}  // namespace

int Vec3Normalize(Vec3& out, const Vec3& v) { return NormalizeInto(out, v); }

int Vec3CrossNormalize(Vec3& out, const Vec3& a, const Vec3& b) {
    const Vec3 c = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    if (NormalizeInto(out, c) != 0) {
        out = {0, 0, 0};
        return 1;
    }
    return 0;
}

double Vec3Length(const Vec3& v) {
    const double q = SumOfSquares(v);
    if (PlainSumServes(q)) return std::sqrt(q);
    Vec3 u;
    int e;
    if (!ScaledCopy(v, u, e)) return std::sqrt(q);
    return std::ldexp(std::sqrt(SumOfSquares(u)), e);
}
