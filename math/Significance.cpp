/*
 * Builds three-bit component masks through two templates that need only operator[], so vectors and
 * angles go through the same tests.
 */
#include "math/Significance.h"

#include <cmath>

namespace {

template <typename Components>
unsigned Significant(const Components& v) {
    unsigned mask = 0;
    for (int i = 0; i < 3; ++i) {
        // Negated because every comparison with NaN is false: written as >=, the test would drop a
        // NaN.
        if (!(std::fabs(v[i]) < ZeroThreshold)) mask |= 1u << i;
    }
    return mask;
}

template <typename Components>
unsigned NonZero(const Components& v) {
    unsigned mask = 0;
    for (int i = 0; i < 3; ++i) {
        // (-0.0, 5, NaN) gives 2 + 4 = 6.
        if (v[i] != 0) mask |= 1u << i;
    }
    return mask;
}

}  // namespace

unsigned SignificantMask(const Vec3& v) {
    return Significant(v);
}

unsigned SignificantMask(const Hpb& a) {
    return Significant(a);
}

unsigned NonZeroMask(const Vec3& v) {
    return NonZero(v);
}

unsigned NonZeroMask(const Hpb& a) {
    return NonZero(a);
}

