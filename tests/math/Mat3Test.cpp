/*
 * Checks the 3×3 matrix operations: vector times matrix, product, inverse and row normalizing. Two
 * small integer matrices, A and B, give products that are exact in doubles, so those tests use
 * tolerance 0. Several tests pass the same object as input and output, because callers may do so.
 * The inverse is also checked at the edge of what counts as singular.
 */
#include "math/Mat3.h"

#include "tests/TestMath.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Filled in before a call that should fail, so that any write to the output shows.
constexpr Mat3 Untouched = {{7, 7, 7, 7, 7, 7, 7, 7, 7}};

Mat3 Diagonal(double a, double b, double c) {
    return {{a, 0, 0, 0, b, 0, 0, 0, c}};
}

const Mat3 A = {{1, 2, 3, 0, 1, 4, 5, 6, 0}};
const Mat3 B = {{2, 0, 1, 1, 3, 0, 0, 1, 1}};

TEST(Mat3, RowVectorTimesMatrix) {
    Vec3 v;
    Vec3MulMat3(v, {1, 0, 0}, A);
    ExpectVec3Near(v, {1, 2, 3}, 0);  // the image of x is row 0
    // Worked for the first component: 1·1 + 2·0 + 3·5 = 16, the vector against column 0.
    Vec3MulMat3(v, {1, 2, 3}, A);
    ExpectVec3Near(v, {16, 22, 11}, 0);
    Vec3MulMat3(v, v, B);  // out may be v
    ExpectVec3Near(v, {54, 77, 27}, 0);
}

TEST(Mat3, MultiplyAppliesLeftFactorFirst) {
    Mat3 ab;
    Mat3Multiply(ab, A, B);
    ExpectMat3Near(ab, {{4, 9, 4, 1, 7, 4, 16, 18, 5}}, 0);

    // Going through the product must equal going through A and then B; with the factors swapped
    // the two results would differ.
    Vec3 viaProduct, viaSteps;
    Vec3MulMat3(viaProduct, {1, -2, 3}, ab);
    Vec3MulMat3(viaSteps, {1, -2, 3}, A);
    Vec3MulMat3(viaSteps, viaSteps, B);
    ExpectVec3Near(viaProduct, viaSteps, 0);

    Mat3 identity;
    Mat3Identity(identity);
    Mat3Multiply(ab, identity, A);
    ExpectMat3Near(ab, A, 0);
}

TEST(Mat3, MultiplyOutputMayBeEitherInput) {
    Mat3 expected;
    Mat3Multiply(expected, A, B);
    Mat3 a = A, b = B;
    Mat3Multiply(a, a, B);
    Mat3Multiply(b, A, b);
    ExpectMat3Near(a, expected, 0);
    ExpectMat3Near(b, expected, 0);

    Mat3Multiply(expected, A, A);
    a = A;
    // With all three arguments the same object, writing one entry early would spoil both factors.
    Mat3Multiply(a, a, a);
    ExpectMat3Near(a, expected, 0);
}

// A determinant of 2^-52 still inverts, the next smaller double does not, and the size counts
// without its sign, so -8 passes. A determinant that is NaN or infinite also fails: 1e200 × 1e200
// overflows although every entry is finite.
TEST(Mat3, InvertThresholds) {
    const struct {
        const char* name;
        Mat3 m;
        int result;
        Mat3 inverse;  // when result is 0
    } cases[] = {
        {"determinant exactly 2^-52", Diagonal(0x1p-52, 1, 1), 0, Diagonal(0x1p52, 1, 1)},
        {"determinant 1e-17", Diagonal(1e-17, 1, 1), 1, {}},
        {"determinant just below 2^-52", Diagonal(std::nextafter(0x1p-52, 0.0), 1, 1), 1, {}},
        {"negative determinant", Diagonal(-2, 4, 1), 0, Diagonal(-0.5, 0.25, 1)},
        {"dependent rows", {{1, 2, 3, 2, 4, 6, 0, 1, 1}}, 1, {}},
        {"zero", Diagonal(0, 0, 0), 1, {}},
        {"NaN entry", {{1, 0, 0, 0, NaN, 0, 0, 0, 1}}, 1, {}},
        {"infinite entry", Diagonal(INFINITY, 1, 1), 1, {}},
        {"determinant overflows", Diagonal(1e200, 1e200, 1), 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mat3 out = Untouched;
        EXPECT_EQ(Mat3Invert(out, c.m), c.result);
        // On result 1 the output must still hold its sevens, so a caller keeps the old matrix
        // after a failure.
        ExpectMat3Near(out, c.result == 0 ? c.inverse : Untouched, 0);
    }
}

TEST(Mat3, InvertGivesInverseInPlace) {
    const Mat3 m = {{0.5, -1, 2, 3, 0.25, 1, -2, 1, 4}};
    Mat3 inverse = m;
    ASSERT_EQ(Mat3Invert(inverse, inverse), 0);
    Mat3 product, identity;
    Mat3Identity(identity);
    // The product is taken from both sides, against the untouched copy m, since inverse has
    // overwritten its own input.
    Mat3Multiply(product, m, inverse);
    ExpectMat3Near(product, identity, 1e-15);
    Mat3Multiply(product, inverse, m);
    ExpectMat3Near(product, identity, 1e-15);

    Mat3 separate;
    ASSERT_EQ(Mat3Invert(separate, m), 0);
    ExpectMat3Near(inverse, separate, 0);
}

TEST(Mat3, NormalizeRows) {
    Mat3 m = {{3, 0, 4, 0, 0, 0, 0, -2, 0}};
    Mat3NormalizeRows(m);
    ExpectMat3Near(m, {{0.6, 0, 0.8, 0, 0, 0, 0, -1, 0}}, 2e-16);

    // Rows with no direction stay as they are; far and tiny rows are scaled
    // as Vec3Normalize scales them.
    Mat3 odd = {{NaN, 1, 0, 1e200, 1e200, 0, 0, 3e-170, -4e-170}};
    Mat3NormalizeRows(odd);
    ExpectMat3Near(odd, {{NaN, 1, 0, 0.7071067811865476, 0.7071067811865476, 0, 0, 0.6, -0.8}}, 2e-16);
}

}  // namespace
