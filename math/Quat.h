// Quaternion (x, y, z, w), vector part first. Not kept normalised.
#pragma once

#include "math/Conventions.h"
#include "math/Vec3.h"

struct Quat {
    double x, y, z, w;
};

static_assert(sizeof(Quat) == 4 * sizeof(double));

// The rotation by `angle` radians about `axis`, which the caller passes as
// a unit vector (it is not normalised here). About +Y it turns like a
// heading, about +X like a pitch, about +Z like a bank.
void QuatFromAxisAngle(Quat& out, const Vec3& axis, double angle);

// out = the vector part of q ⊗ (v, 0) ⊗ conj(q): v rotated by q when q is a
// unit quaternion. out may be v.
void QuatRotateVec3(Vec3& out, const Vec3& v, const Quat& q);
