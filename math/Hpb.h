// Heading, pitch and bank angles (radians) and their rotation matrices.
// Stored like a Vec3: component 0 heading, 1 pitch, 2 bank.
#pragma once

#include "math/Conventions.h"
#include "math/Mat3.h"
#include "math/Mat4.h"

struct Hpb {
    double heading, pitch, bank;

    // Component i: 0 heading, 1 pitch, 2 bank (any other i gives bank).
    constexpr double& operator[](int i) { return i == 0 ? heading : i == 1 ? pitch : bank; }
    constexpr const double& operator[](int i) const { return i == 0 ? heading : i == 1 ? pitch : bank; }
};

static_assert(sizeof(Hpb) == 3 * sizeof(double));

// out = Rb × Rp × Rh of a.
void HpbToMat3(Mat3& out, const Hpb& a);

// The rotation of HpbToMat3 in the upper 3×3, the rest of the identity
// (no translation).
void HpbToMat4(Mat4& out, const Hpb& a);

// out = Rh × Rp × Rb of a (heading acts first). With all three angles
// negated this is the inverse (transpose) of HpbToMat3 of the angles.
void HpbToMat3Reversed(Mat3& out, const Hpb& a);

// The angles of rotation matrix m, inverse of HpbToMat3: heading and bank
// in [-π, π], pitch in [-π/2, π/2]; results within ZeroThreshold of zero
// are exactly 0. Entry (2, 1) at or beyond ±1 clamps pitch to ∓π/2. At the
// gimbal (|cos pitch| at or below ZeroThreshold), a non-zero gimbalFlag
// puts the whole turn into heading and sets bank 0; with flag 0 heading and
// bank come from whatever the vanishing entries give.
void Mat3ToHpb(Hpb& out, const Mat3& m, int gimbalFlag);

// Rounds each angle as the host stores it: through single-precision
// degrees, then back to radians. A component whose magnitude is not above
// ZeroThreshold (0, tiny values, NaN) is left as it is. A non-zero nudge
// (used for pivot rotations) first scales each angle by
// 1 + 1/(π·2^22 - 1), so that 90° becomes 90.00000762939453°. A finite
// angle too large for single-precision degrees is first reduced to the
// angle within half a turn of zero with the same sine and cosine, so the
// result stays finite and keeps the rotation.
void QuantizeHpb(Hpb& a, int nudge);

// As QuantizeHpb, but the result stays in degrees (the single-precision
// value widened to double). Components left as they are stay in radians.
void QuantizeHpbToDegrees(Hpb& a, int nudge);
