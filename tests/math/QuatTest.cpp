#include "math/Quat.h"

#include "tests/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

constexpr unsigned Seed = 20240611;

TEST(Quat, FromAxisAngle) {
    Quat q;
    QuatFromAxisAngle(q, {0, 0, 1}, Pi / 3);
    ExpectQuatNear(q, {0, 0, 0.5, std::sqrt(3.0) / 2}, 2e-16);
    // The axis is taken as given: its length scales the vector part.
    QuatFromAxisAngle(q, {2, 0, 0}, Pi);
    ExpectQuatNear(q, {2, 0, 0, 0}, 1e-16);
}

// Bank about +Z, then pitch about +X, then heading about +Y is the rotation
// of the angles' matrix.
TEST(Quat, RotationsMatchTheMatrixOfTheAngles) {
    std::mt19937 random(Seed);
    SCOPED_TRACE("seed " + std::to_string(Seed));
    std::uniform_real_distribution<double> angle(-Pi, Pi), coordinate(-10, 10);
    for (int i = 0; i < 200; ++i) {
        const Hpb a = {angle(random), angle(random) / 2, angle(random)};
        const Vec3 v = {coordinate(random), coordinate(random), coordinate(random)};
        Quat qh, qp, qb;
        QuatFromAxisAngle(qh, {0, 1, 0}, a.heading);
        QuatFromAxisAngle(qp, {1, 0, 0}, a.pitch);
        QuatFromAxisAngle(qb, {0, 0, 1}, a.bank);
        Vec3 turned = v;
        QuatRotateVec3(turned, turned, qb);
        QuatRotateVec3(turned, turned, qp);
        QuatRotateVec3(turned, turned, qh);

        Mat3 m;
        HpbToMat3(m, a);
        Vec3 expected;
        Vec3MulMat3(expected, v, m);
        ExpectVec3Near(turned, expected, 1e-13);
    }
}

TEST(Quat, RotateAboutSkewAxis) {
    // A third of a turn about (1, 1, 1) cycles the axes: x to y.
    Vec3 axis;
    ASSERT_EQ(Vec3Normalize(axis, {1, 1, 1}), 0);
    Quat q;
    QuatFromAxisAngle(q, axis, 2 * Pi / 3);
    Vec3 out;
    QuatRotateVec3(out, {1, 0, 0}, q);
    ExpectVec3Near(out, {0, 1, 0}, 1e-15);
    QuatRotateVec3(out, {0, 2, 0}, q);
    ExpectVec3Near(out, {0, 0, 2}, 1e-15);
}

}  // namespace
