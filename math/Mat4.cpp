/*
 * Builds the identity and multiplies affine 4×4 matrices, leaving the fixed column 3 out of the
 * sums.
 */
#include "math/Mat4.h"

void Mat4Identity(Mat4& out) {
    out = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

void Mat4MultiplyAffine(Mat4& out, const Mat4& a, const Mat4& b) {
    const double* x = a.m;
    const double* y = b.m;
    Mat4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            // The fourth product is dropped: it is 0 for rows 0 to 2, and row 3 gets it below.
            r.m[4 * row + col] =
                x[4 * row] * y[col] + x[4 * row + 1] * y[4 + col] + x[4 * row + 2] * y[8 + col];
        }
        r.m[4 * row + 3] = 0;
    }
    // Row 3: the translation of a carried through b's linear part, plus b's.
    for (int col = 0; col < 3; ++col) r.m[12 + col] += y[12 + col];
    r.m[15] = y[15];
    out = r;
}
