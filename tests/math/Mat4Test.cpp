/*
 * Checks the product of 4×4 affine matrices, whose translation sits in entries 12 to 14 and whose
 * column 3 is taken to be 0, 0, 0, 1. Expected results come from moving points through the factors
 * one at a time, left factor first, or from a product made with separate output storage.
 */
#include "math/Mat4.h"

#include "tests/TestMath.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

Mat4 Translation(double x, double y, double z) {
    Mat4 m;
    Mat4Identity(m);
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

// (p, 1) × m.
Vec3 Transform(const Vec3& p, const Mat4& m) {
    const double* e = m.m;
    return {p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12], p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
            p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]};
}

TEST(Mat4, TranslationsAdd) {
    Mat4 out;
    Mat4MultiplyAffine(out, Translation(1, 2, 3), Translation(10, 20, 30));
    ExpectMat4Near(out, Translation(11, 22, 33), 0);
}

TEST(Mat4, TranslationThenHeadingQuarterTurn) {
    Mat4 out;
    Mat4 heading;
    HpbToMat4(heading, {HalfPi, 0, 0});
    // The origin first moves to (1, 0, 0) and the quarter turn then takes it to (0, 0, -1). In the
    // other order it would end at (1, 0, 0).
    Mat4MultiplyAffine(out, Translation(1, 0, 0), heading);
    ExpectVec3Near(Transform({0, 0, 0}, out), {0, 0, -1}, 1e-15);
}

TEST(Mat4, AffineProductIgnoresColumnThreeOfOperands) {
    Mat4 a;
    HpbToMat4(a, {0.3, -0.2, 1.1});
    a.m[12] = 4;
    a.m[13] = -5;
    a.m[14] = 6;
    Mat4 b;
    HpbToMat4(b, {-1.2, 0.7, 0.1});
    b.m[12] = 0.5;

    Mat4 expected;
    Mat4MultiplyAffine(expected, a, b);
    for (int r = 0; r < 3; ++r) {
        // NaN spreads through arithmetic, so a single read of column 3 would show up in the
        // product.
        a.m[4 * r + 3] = NaN;
        b.m[4 * r + 3] = NaN;
    }
    a.m[15] = NaN;
    Mat4 out;
    Mat4MultiplyAffine(out, a, b);
    ExpectMat4Near(out, expected, 0);
    EXPECT_EQ(out.m[3], 0);
    EXPECT_EQ(out.m[15], 1);

    // A point through the product equals the point through a, then b.
    const Vec3 p = {0.25, -3, 2};
    ExpectVec3Near(Transform(p, out), Transform(Transform(p, a), b), 1e-14);
}

TEST(Mat4, OutputMayBeEitherInput) {
    Mat4 a, b, expected;
    HpbToMat4(a, {0.3, -0.2, 1.1});
    a.m[13] = 2;
    b = Translation(-1, 0.5, 3);
    // Scaling x makes the factors unequal in effect, so a swapped or half-overwritten operand
    // changes the result.
    b.m[0] = 2;
    Mat4MultiplyAffine(expected, a, b);
    Mat4 aliasA = a, aliasB = b;
    Mat4MultiplyAffine(aliasA, aliasA, b);
    Mat4MultiplyAffine(aliasB, a, aliasB);
    ExpectMat4Near(aliasA, expected, 0);
    ExpectMat4Near(aliasB, expected, 0);
}

}  // namespace
