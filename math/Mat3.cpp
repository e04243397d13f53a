/*
 * Multiplies, inverts and normalises 3×3 matrices stored row by row, and takes row vectors through
 * them. Products and inverses are worked out in full before the output is written. A matrix may
 * come with a separate power-of-two exponent, which is applied to the vector only after the
 * product.
 */
#include "math/Mat3.h"

#include <cmath>

void Mat3Identity(Mat3& out) {
    out = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
}

void Mat3Multiply(Mat3& out, const Mat3& a, const Mat3& b) {
    // Built apart from out because callers pass one matrix as both output and factor, as in
    // Mat3Multiply(p, p, inversePivot).
    Mat3 r;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            r.m[3 * row + col] = a.m[3 * row] * b.m[col] + a.m[3 * row + 1] * b.m[3 + col] +
                                 a.m[3 * row + 2] * b.m[6 + col];
        }
    }
    out = r;
}

int Mat3Invert(Mat3& out, const Mat3& m) {
    const double* e = m.m;
    // Cofactors c[3 * r + c] of element (r, c).
    const double c[9] = {
        e[4] * e[8] - e[5] * e[7],    -(e[3] * e[8] - e[5] * e[6]), e[3] * e[7] - e[4] * e[6],
        -(e[1] * e[8] - e[2] * e[7]), e[0] * e[8] - e[2] * e[6],    -(e[0] * e[7] - e[1] * e[6]),
        e[1] * e[5] - e[2] * e[4],    -(e[0] * e[5] - e[2] * e[3]), e[0] * e[4] - e[1] * e[3],
    };
    const double det = e[0] * c[0] + e[1] * c[1] + e[2] * c[2];
    // A NaN or infinite determinant fails too: its "inverse" would be NaNs
    // or zeros reported as a success.
    if (!(std::fabs(det) >= ZeroThreshold && std::fabs(det) < INFINITY)) return 1;
    const double s = 1.0 / det;
    // Cofactors go in transposed. For diagonal 2, 4, 5, det is 40 and c[0] is 20, so the first
    // entry is 20/40 = 0.5.
    out = {{c[0] * s, c[3] * s, c[6] * s, c[1] * s, c[4] * s, c[7] * s, c[2] * s, c[5] * s, c[8] * s}};
    return 0;
}

void Mat3NormalizeRows(Mat3& m) {
    for (int row = 0; row < 3; ++row) {
        double* r = m.m + 3 * row;
        Vec3 v{r[0], r[1], r[2]};
        // A row that Vec3Normalize answers with non-zero keeps its values; the remaining rows are
        // still handled.
        if (Vec3Normalize(v, v) != 0) continue;
        r[0] = v.x;
        r[1] = v.y;
        r[2] = v.z;
    }
}

Vec3 ScaledByPowerOfTwo(const Vec3& v, int exponent) {
    return {std::ldexp(v.x, exponent), std::ldexp(v.y, exponent), std::ldexp(v.z, exponent)};
}

void Vec3MulMat3Scaled(Vec3& out, const Vec3& v, const Mat3& m, int exponent) {
    Vec3MulMat3(out, v, m);
    // An exponent of 3 multiplies each component by 8.
    if (exponent != 0) out = ScaledByPowerOfTwo(out, exponent);
}

void Vec3MulMat3(Vec3& out, const Vec3& v, const Mat3& m) {
    const double* e = m.m;
    out = {v.x * e[0] + v.y * e[3] + v.z * e[6], v.x * e[1] + v.y * e[4] + v.z * e[7],
           v.x * e[2] + v.y * e[5] + v.z * e[8]};
}
