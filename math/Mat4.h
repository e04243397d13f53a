// 4×4 affine matrix, row-major: element (r, c) is m[4 * r + c]. The upper
// 3×3 is the linear part, row 3 columns 0 to 2 the translation, column 3
// (0, 0, 0, 1). A point p maps to (p, 1) × M.
#pragma once

#include "math/Conventions.h"

struct Mat4 {
    double m[16];
};

static_assert(sizeof(Mat4) == 16 * sizeof(double));

void Mat4Identity(Mat4& out);

// out = a × b (a acts first) for affine a and b: column 3 of a and rows 0
// to 2 of column 3 of b are not read; column 3 of out is (0, 0, 0, b(3, 3)).
// out may be a or b.
void Mat4MultiplyAffine(Mat4& out, const Mat4& a, const Mat4& b);
