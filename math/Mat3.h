// 3×3 matrix, row-major: element (r, c) is m[3 * r + c]. Rotations and
// rotation-scales; v × M transforms row vector v.
#pragma once

#include "math/Conventions.h"
#include "math/Vec3.h"

struct Mat3 {
    double m[9];
};

static_assert(sizeof(Mat3) == 9 * sizeof(double));

void Mat3Identity(Mat3& out);

// out = a × b (a acts first). out may be a or b: both are read before
// writing.
void Mat3Multiply(Mat3& out, const Mat3& a, const Mat3& b);

// The inverse of m, from its adjugate. Returns 0, or 1 when |det m| is
// below ZeroThreshold or the determinant is NaN or infinite; out is then
// left as it was. out may be m.
int Mat3Invert(Mat3& out, const Mat3& m);

// Scales each row of m to unit length, in place, as Vec3Normalize does. A
// row that is zero or not finite is left as it is.
void Mat3NormalizeRows(Mat3& m);

// out = v × m. out may be v.
void Vec3MulMat3(Vec3& out, const Vec3& v, const Mat3& m);

// out = v × m × 2^exponent; with exponent 0 exactly Vec3MulMat3. out may
// be v.
void Vec3MulMat3Scaled(Vec3& out, const Vec3& v, const Mat3& m, int exponent);

// v × 2^exponent, exactly while it stays within the doubles.
Vec3 ScaledByPowerOfTwo(const Vec3& v, int exponent);
