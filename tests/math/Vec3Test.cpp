/*
 * Checks vector length, normalization and normalized cross product against fixed expected values,
 * from ordinary inputs to ones whose squares leave the range of a double. The normalizing calls
 * return 0 on success and 1 on failure, and they differ in what a failure leaves behind:
 * Vec3Normalize keeps the output as it was, while Vec3CrossNormalize sets it to zero. Where a
 * tolerance is 0, the result has to be exact.
 */
#include "math/Vec3.h"

#include "tests/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Fills outputs before a call; no unit vector or zero result equals it, so a stray write on
// failure shows.
constexpr Vec3 Untouched = {7, 8, 9};

TEST(Vec3, IndexedComponents) {
    Vec3 v = {1, 2, 3};
    v[1] = 5;
    // Reading through a const reference needs indexing that works on a const Vec3, apart from the
    // write above.
    const Vec3& c = v;
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 5);
    EXPECT_EQ(c[2], 3);
}

TEST(Vec3, Normalize) {
    Vec3 out = Untouched;
    EXPECT_EQ(Vec3Normalize(out, {3, 0, -4}), 0);
    ExpectVec3Near(out, {0.6, 0, -0.8}, 2e-16);

    // The same vector is input and output, so the length must be taken before any component is
    // overwritten.
    Vec3 v = {0, 2, 0};
    EXPECT_EQ(Vec3Normalize(v, v), 0);
    ExpectVec3Near(v, {0, 1, 0}, 0);
}

TEST(Vec3, NormalizeFailsAndLeavesOutAlone) {
    const struct {
        const char* name;
        Vec3 v;
    } cases[] = {
        {"zero", {0, 0, 0}},
        {"NaN", {1, NaN, 0}},
        {"infinite", {INFINITY, 0, 0}},
        {"infinite beside a far component", {1e300, -INFINITY, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 out = Untouched;
        EXPECT_EQ(Vec3Normalize(out, c.v), 1);
        ExpectVec3Near(out, Untouched, 0);
    }
}

// Far or tiny but finite vectors, whose sum of squares overflows or
// underflows (to 0 or to a subnormal number), still have a direction and a
// length.
TEST(Vec3, FarAndTinyVectorsHaveDirectionAndLength) {
    // These are the square roots of 1/2 and 1/3: the components of unit vectors with two or three
    // equal parts.
    const double half = 0.7071067811865476, third = 0.5773502691896258;
    // For example, 1e160 squared is 1e320, past the largest double, and 3e-170 squared is lost to
    // 0. Two squares of 0x1p-512 add up to 2^-1023, half the smallest normal double.
    const struct {
        const char* name;
        Vec3 v, direction;
        double length;
    } cases[] = {
        {"squares overflow", {1e160, 1e160, 0}, {half, half, 0}, 1.4142135623730951e160},
        {"3-4-5 far out", {3e200, 0, -4e200}, {0.6, 0, -0.8}, 5e200},
        {"near the largest double", {1e308, -1e308, 1e308}, {third, -third, third}, 1.7320508075688772e308},
        {"squares underflow", {3e-170, 4e-170, 0}, {0.6, 0.8, 0}, 5e-170},
        {"squares underflow to subnormals", {1e-160, 0, 0}, {1, 0, 0}, 1e-160},
        {"one square subnormal, one lost", {0, 1e-155, -1e-170}, {0, 1, -1e-15}, 1e-155},
        {"sum just below the smallest normal", {0x1p-512, 0x1p-512, 0}, {half, half, 0}, 0x1.6a09e667f3bcdp-512},
        {"subnormal", {0, -5e-324, 0}, {0, -1, 0}, 5e-324},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 out = Untouched;
        EXPECT_EQ(Vec3Normalize(out, c.v), 0);
        ExpectVec3Near(out, c.direction, 2e-16);
        // The tolerance scales with the length; for 5e-324 it underflows to 0, so that length must
        // match exactly.
        EXPECT_NEAR(Vec3Length(c.v), c.length, c.length * 4e-16);
    }
    // A length beyond the largest double is infinite, as is an infinite
    // component's; a NaN component gives NaN.
    EXPECT_EQ(Vec3Length({1.5e308, 1.5e308, 0}), INFINITY);
    EXPECT_EQ(Vec3Length({INFINITY, 1, 0}), INFINITY);
    EXPECT_TRUE(std::isnan(Vec3Length({NaN, 1e300, 0})));
    EXPECT_EQ(Vec3Length({0, 0, 0}), 0);
}

// Every vector whose sum of squares is an ordinary number keeps the plain
// formula's result to the last bit.
TEST(Vec3, OrdinaryVectorsKeepThePlainResult) {
    // The last vector sits on the lower edge: 0x1p-511 squared is 2^-1022, the smallest normal
    // double.
    const Vec3 vectors[] = {{3, 0, -4},           {1, 2, 3},          {-0.1, 1e-7, 2e5},
                            {1e150, -3e150, 2e149}, {1e-150, 0, 2e-151}, {0x1p-511, 0, 0}};
    for (const Vec3& v : vectors) {
        const double q = v.x * v.x + v.y * v.y + v.z * v.z;
        // Multiplying by the reciprocal can round differently from dividing by the root, so the
        // exact comparisons below hold only for this form.
        const double s = 1.0 / std::sqrt(q);
        Vec3 out;
        ASSERT_EQ(Vec3Normalize(out, v), 0);
        EXPECT_EQ(out.x, v.x * s);
        EXPECT_EQ(out.y, v.y * s);
        EXPECT_EQ(out.z, v.z * s);
        EXPECT_EQ(Vec3Length(v), std::sqrt(q));
    }
}

TEST(Vec3, CrossNormalize) {
    Vec3 out = Untouched;
    EXPECT_EQ(Vec3CrossNormalize(out, {2, 0, 0}, {0, 3, 0}), 0);
    ExpectVec3Near(out, {0, 0, 1}, 0);
    EXPECT_EQ(Vec3CrossNormalize(out, {0, 0, 5}, {1, 0, 0}), 0);
    ExpectVec3Near(out, {0, 1, 0}, 0);

    // out may be either input.
    const Vec3 a = {1, 2, 3}, b = {-2, 0.5, 4};
    Vec3 expected;
    ASSERT_EQ(Vec3CrossNormalize(expected, a, b), 0);
    // Each input is overwritten in turn, which would spoil the later components if the product
    // were written before all of it was computed.
    Vec3 aliasA = a, aliasB = b;
    EXPECT_EQ(Vec3CrossNormalize(aliasA, aliasA, b), 0);
    EXPECT_EQ(Vec3CrossNormalize(aliasB, a, aliasB), 0);
    ExpectVec3Near(aliasA, expected, 0);
    ExpectVec3Near(aliasB, expected, 0);
}

// A cross product whose sum of squares overflows or underflows still has
// its direction.
TEST(Vec3, CrossNormalizeOfFarAndTinyProducts) {
    Vec3 out = Untouched;
    EXPECT_EQ(Vec3CrossNormalize(out, {1e100, 0, 0}, {0, 1e100, 0}), 0);
    ExpectVec3Near(out, {0, 0, 1}, 0);
    // The product is 2^-1060, a subnormal that is still exact, but its square is lost to 0.
    EXPECT_EQ(Vec3CrossNormalize(out, {0, 0, 0x1p-530}, {0x1p-530, 0, 0}), 0);
    ExpectVec3Near(out, {0, 1, 0}, 0);
}

TEST(Vec3, CrossNormalizeFailsWithZero) {
    // In the last case the product itself, 1e400, becomes infinite, so no direction is left to
    // recover, unlike products where only the squares overflow.
    const struct {
        const char* name;
        Vec3 a, b;
    } cases[] = {
        {"parallel", {1, 2, 3}, {2, 4, 6}},
        {"opposite", {0, 1, 0}, {0, -3, 0}},
        {"zero input", {0, 0, 0}, {1, 0, 0}},
        {"NaN input", {NaN, 0, 0}, {0, 1, 0}},
        {"product overflows", {1e200, 0, 0}, {0, 1e200, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 out = Untouched;
        EXPECT_EQ(Vec3CrossNormalize(out, c.a, c.b), 1);
        ExpectVec3Near(out, {0, 0, 0}, 0);
    }
}

}  // namespace
