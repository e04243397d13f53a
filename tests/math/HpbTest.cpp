/*
 * Checks the conversions between heading, pitch and bank angles and matrices, and the rounding of
 * angles through single-precision degrees. The matrix tests compare against three hand-written
 * elementary rotations, or go from angles to a matrix and back, with random angles from a fixed
 * seed so that a failure repeats. The rounding tests use a table of exact figures, then check
 * bounds, sign symmetry and very large angles. Matrices are stored row by row and act on row
 * vectors, so the left factor of a product turns first.
 */
#include "math/Hpb.h"

#include "tests/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr unsigned Seed = 20240611;

Mat3 MatrixOf(const Hpb& a) {
    Mat3 m;
    HpbToMat3(m, a);
    return m;
}

// Entry (r, c) sits at index 3r + c, so the transpose takes e[3], which is entry (1, 0), for its
// own entry (0, 1).
Mat3 Transposed(const Mat3& m) {
    const double* e = m.m;
    return {{e[0], e[3], e[6], e[1], e[4], e[7], e[2], e[5], e[8]}};
}

Mat3 Product(const Mat3& a, const Mat3& b) {
    Mat3 m;
    Mat3Multiply(m, a, b);
    return m;
}

// The elementary rotations, written out independently of the code.
Mat3 Heading(double h) {
    // Row 0 is the image of the x axis: a heading of π/2 gives (0, 0, -1), so x turns to -z. With
    // column vectors the matrix would be the transpose of this one.
    return {{std::cos(h), 0, -std::sin(h), 0, 1, 0, std::sin(h), 0, std::cos(h)}};
}
Mat3 Pitch(double p) {
    return {{1, 0, 0, 0, std::cos(p), std::sin(p), 0, -std::sin(p), std::cos(p)}};
}
Mat3 Bank(double b) {
    return {{std::cos(b), std::sin(b), 0, -std::sin(b), std::cos(b), 0, 0, 0, 1}};
}

// Seeded angles in the open ranges heading, bank (-π, π), pitch (-π/2, π/2).
class RandomAngles {
  public:
    RandomAngles() : random_(Seed), angle_(-Pi, Pi) {}
    // A braced list is evaluated from left to right, so the draws go to heading, pitch and bank in
    // that order and the sequence depends on the seed alone. Halving the second draw brings pitch
    // into its smaller range.
    Hpb Next() { return {angle_(random_), angle_(random_) / 2, angle_(random_)}; }

  private:
    std::mt19937 random_;
    std::uniform_real_distribution<double> angle_;
};

TEST(Hpb, IndexedComponents) {
    Hpb a = {1, 2, 3};
    a[2] = 4;
    const Hpb& c = a;
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 2);
    EXPECT_EQ(c.bank, 4);
}

TEST(Hpb, MatricesComposeTheElementaryRotations) {
    Mat3 identity;
    Mat3Identity(identity);
    ExpectMat3Near(MatrixOf({0, 0, 0}), identity, 0);

    RandomAngles angles;
    SCOPED_TRACE("seed " + std::to_string(Seed));
    for (int i = 0; i < 100; ++i) {
        const Hpb a = angles.Next();
        // Bank stands leftmost because it is the first turn applied to a row vector; the reversed
        // matrix below swaps the factors and so the order of the turns.
        const Mat3 bankFirst = Product(Product(Bank(a.bank), Pitch(a.pitch)), Heading(a.heading));
        ExpectMat3Near(MatrixOf(a), bankFirst, 1e-15);

        const Mat3 headingFirst = Product(Product(Heading(a.heading), Pitch(a.pitch)), Bank(a.bank));
        Mat3 reversed;
        HpbToMat3Reversed(reversed, a);
        ExpectMat3Near(reversed, headingFirst, 1e-15);

        Mat4 m4;
        HpbToMat4(m4, a);
        const Mat3 m = MatrixOf(a);
        const double* e = m.m;
        // The 4×4 form must hold the same nine entries with no translation in entries 12 to 14.
        // Tolerance 0 leaves the two conversions no room to round differently.
        ExpectMat4Near(m4, {{e[0], e[1], e[2], 0, e[3], e[4], e[5], 0, e[6], e[7], e[8], 0, 0, 0, 0, 1}}, 0);
    }
}

TEST(Hpb, ReversedOfNegatedAnglesIsTheTranspose) {
    RandomAngles angles;
    SCOPED_TRACE("seed " + std::to_string(Seed));
    for (int i = 0; i < 1000; ++i) {
        const Hpb a = angles.Next();
        Mat3 inverse;
        // Transposing a product reverses its factors, and transposing an elementary rotation
        // negates its angle. So the transpose of Bank × Pitch × Heading is Heading × Pitch × Bank
        // with all three angles negated, which is also the inverse.
        HpbToMat3Reversed(inverse, {-a.heading, -a.pitch, -a.bank});
        ExpectMat3Near(inverse, Transposed(MatrixOf(a)), 4e-16);
    }
}

TEST(Hpb, AnglesRoundTripThroughTheMatrix) {
    RandomAngles angles;
    SCOPED_TRACE("seed " + std::to_string(Seed));
    for (int i = 0; i < 1000; ++i) {
        const Hpb a = angles.Next();
        const Mat3 m = MatrixOf(a);
        for (int flag : {0, 1}) {
            SCOPED_TRACE("gimbal flag " + std::to_string(flag));
            Hpb back;
            Mat3ToHpb(back, m, flag);
            // The matrices are compared because near a pitch of ±π/2 heading and bank blend into
            // one turn: small rounding can shift both angles a good deal while the rotation stays
            // the same.
            ExpectMat3Near(MatrixOf(back), m, 1e-14);
            // Away from the gimbal the angles themselves come back.
            if (std::fabs(a.pitch) < 1.5) ExpectHpbNear(back, a, 1e-14);
        }
    }
}

TEST(Hpb, GimbalClamps) {
    const struct {
        const char* name;
        Hpb angles;
        double entry21Scale;  // scales m(2, 1), pushing it beyond ±1
        int flag;
        Hpb expected;
    } cases[] = {
        // At the gimbal the turn is heading minus bank (pitch up) or heading
        // plus bank (pitch down).
        {"pitch +90, gimbal flag", {0.4, HalfPi, 0.3}, 1, 1, {0.1, HalfPi, 0}},
        {"pitch -90, gimbal flag", {0.4, -HalfPi, 0.3}, 1, 1, {0.7, -HalfPi, 0}},
        // Without the flag the tiny cos(π/2) left in the matrix still gives
        // heading and bank.
        {"pitch +90, no flag", {0.4, HalfPi, 0.3}, 1, 0, {0.4, HalfPi, 0.3}},
        {"pitch -90, no flag", {0.4, -HalfPi, 0.3}, 1, 0, {0.4, -HalfPi, 0.3}},
        {"entry beyond -1", {0.4, HalfPi, 0.3}, 1 + 0x1p-52, 1, {0.1, HalfPi, 0}},
        {"entry beyond +1", {0.4, -HalfPi, 0.3}, 1 + 0x1p-52, 1, {0.7, -HalfPi, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mat3 m = MatrixOf(c.angles);
        // Entry 7 is row 2, column 1, and equals -sin(pitch), so pitch +90 gives -1. Scaling by 1
        // + 2^-52 makes it the next step beyond -1, where an arcsine would be NaN unless the entry
        // is clamped first.
        m.m[7] *= c.entry21Scale;
        Hpb out;
        Mat3ToHpb(out, m, c.flag);
        EXPECT_EQ(out.pitch, c.expected.pitch);  // exactly ±π/2
        ExpectHpbNear(out, c.expected, 1e-15);
    }
}

TEST(Hpb, ExtractedAnglesNearZeroAreZero) {
    for (int flag : {0, 1}) {
        Hpb out;
        // Angles of about 1e-17 have to come back as exactly 0, with either flag, and not as tiny
        // leftovers.
        Mat3ToHpb(out, MatrixOf({1e-17, -1e-17, 2e-17}), flag);
        ExpectHpbNear(out, {0, 0, 0}, 0);

        // NaN has to reach all three angles: a clamp or a near-zero test that swallowed it would
        // turn a broken matrix into a plausible rotation.
        const Mat3 nan = {{NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN}};
        Mat3ToHpb(out, nan, flag);
        ExpectHpbNear(out, {NaN, NaN, NaN}, 0);
    }
}

// One angle with the exact double expected from rounding it; degrees selects the function that
// leaves its result in degrees, otherwise the result is in radians again.
struct QuantizeCase {
    const char* name;
    double angle;
    int nudge;
    bool degrees;
    double expected;
};

// The figures show the rule: 0.5 comes out slightly low with nudge 0 and slightly high with nudge
// 1, and -0.5 mirrors 0.5. Nudged, 90 degrees becomes the next float, 90 + 2^-17, while 30 stays
// 30. Values up to and including ZeroThreshold pass through untouched, still in radians even when
// degrees were asked for.
const QuantizeCase QuantizeCases[] = {
    {"pi/6 in degrees", Pi / 6, 0, true, 30.0},
    {"pi/6 in degrees, nudged", Pi / 6, 1, true, 30.0},
    {"right angle in degrees", HalfPi, 0, true, 90.0},
    {"right angle in degrees, nudged", HalfPi, 1, true, 90.00000762939453},
    // Rounding the product before the division matters: one rounding of
    // f × 180 / πs would give 0.99999994.
    {"one degree in degrees", Pi / 180, 0, true, 1.0},
    {"one degree", Pi / 180, 0, false, 0.017453292519943295},
    {"pi/6", Pi / 6, 0, false, Pi / 6},
    {"0.5 rounds down", 0.5, 0, false, 0.4999999725468887},
    {"0.5 nudged rounds up", 0.5, 1, false, 0.500000039125916},
    {"-0.5 like 0.5", -0.5, 0, false, -0.4999999725468887},
    {"1 rounds down", 1.0, 0, false, 0.9999999450937774},
    {"1 nudged rounds up", 1.0, 1, false, 1.000000078251832},
    {"3e-16 is above the threshold", 3e-16, 0, false, 3.0000001243758906e-16},
    {"3e-16 nudged", 3e-16, 1, false, 3.0000001243758906e-16},
    {"1e-17 unchanged", 1e-17, 1, false, 1e-17},
    {"1e-17 unchanged in degrees", 1e-17, 1, true, 1e-17},
    {"threshold itself unchanged", ZeroThreshold, 0, false, ZeroThreshold},
    {"zero unchanged", 0, 1, true, 0},
    {"NaN unchanged", NaN, 1, false, NaN},
};

TEST(Hpb, QuantizeFigures) {
    for (const QuantizeCase& c : QuantizeCases) {
        SCOPED_TRACE(c.name);
        // The same value in every component: each is rounded on its own.
        Hpb a = {c.angle, c.angle, c.angle};
        if (c.degrees) {
            QuantizeHpbToDegrees(a, c.nudge);
        } else {
            QuantizeHpb(a, c.nudge);
        }
        ExpectHpbNear(a, {c.expected, c.expected, c.expected}, 0);
    }
}

TEST(Hpb, QuantizeBounds) {
    for (double angle : {0.5, 1.0}) {
        SCOPED_TRACE(angle);
        Hpb plain = {angle, -angle, 0}, nudged = plain;
        QuantizeHpb(plain, 0);
        QuantizeHpb(nudged, 1);
        EXPECT_LT(plain.heading, angle);
        // The allowance is relative: for 0.5 it is 3e-8, and the table's 0.49999997254 lies about
        // 2.7e-8 below.
        EXPECT_GT(plain.heading, angle - 6e-8 * angle);
        EXPECT_GT(nudged.heading, angle);
        EXPECT_LT(nudged.heading, angle + 8e-8 * angle);
        // The second component was the negated angle, so equality here shows that the rounding,
        // nudged or not, works alike on both signs.
        EXPECT_EQ(plain.pitch, -plain.heading);
        EXPECT_EQ(nudged.pitch, -nudged.heading);
        EXPECT_EQ(plain.bank, 0);
    }
}

TEST(Hpb, QuantizeMergesAnglesOfTheSameSingleDegrees) {
    Hpb a = {0.5, 1.0, -2.0};
    // Each angle is one double step from its partner, about 1e-16, while floats near 28.6 degrees
    // (0.5 radians) are about 2e-6 apart. Both partners therefore land on the same float and must
    // come back bit for bit equal.
    Hpb b = {std::nextafter(0.5, 1.0), std::nextafter(1.0, 0.0), std::nextafter(-2.0, 0.0)};
    QuantizeHpb(a, 0);
    QuantizeHpb(b, 0);
    ExpectHpbNear(b, a, 0);
}

// Beyond about 1.9e36 radians the float degree step overflows: such an
// angle is reduced to its turn first, so the result is finite and keeps the
// rotation. An angle just inside the range keeps the plain figure.
TEST(Hpb, QuantizeReducesAnglesTooLargeForSingleDegrees) {
    // 1.8e36 × 180 is 3.24e38, just under the largest float of about 3.4e38; 2e36 × 180 is 3.6e38
    // and overflows.
    const double fits = 1.8e36;
    Hpb kept = {fits, -fits, fits};
    QuantizeHpbToDegrees(kept, 0);
    const double figure = static_cast<double>(static_cast<float>(fits) * 180.0f / 3.14159265358979323846f);
    ExpectHpbNear(kept, {figure, -figure, figure}, 0);

    // The values overflow at different points: -2e38 still fits a float but its product with 180
    // does not, and 1e300 does not fit a float at all.
    for (double angle : {2e36, 3.5e36, -2e38, 1e300, -std::numeric_limits<double>::max()}) {
        for (int nudge : {0, 1}) {
            SCOPED_TRACE(std::to_string(angle) + (nudge ? " nudged" : ""));
            Hpb a = {angle, -angle, angle};
            QuantizeHpb(a, nudge);
            for (int i = 0; i < 3; ++i) {
                EXPECT_TRUE(std::isfinite(a[i]));
                EXPECT_LE(std::fabs(a[i]), Pi + 1e-6);
            }
            // A reduced angle differs from its input by whole turns, so only the matrices can be
            // compared. The tolerance is wide because the reduced angle has still been rounded to
            // single precision.
            const Mat3 want = MatrixOf({angle, -angle, angle}), got = MatrixOf(a);
            for (int i = 0; i < 9; ++i) EXPECT_NEAR(got.m[i], want.m[i], 1e-6) << i;
        }
    }
}

}  // namespace
