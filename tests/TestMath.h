// Test helpers for the math types: near-checks that report whole values
// (expected, actual, difference) at the caller's line. A tolerance of 0 asks for exact equality; two NaNs count as equal,
// so that "left unchanged" can be checked on NaN inputs too.
#pragma once

#include "math/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <source_location>
#include <string>

namespace testmath {

// Exact equality is tried first because two equal infinities have a NaN difference, which would
// fail the tolerance test. If only one side is NaN the check fails at any tolerance.
inline bool Near(double actual, double expected, double tolerance) {
    if (std::isnan(actual) || std::isnan(expected)) return std::isnan(actual) && std::isnan(expected);
    return actual == expected || std::fabs(actual - expected) <= tolerance;
}

// Formats the values as one bracketed list, with a semicolon where a new row starts: six values at
// three per row read "(1, 2, 3; 4, 5, 6)". Seventeen significant digits are enough to tell any two
// different doubles apart, so a failure at tolerance 0 still shows the difference.
inline std::string Numbers(const double* v, int count, int perRow) {
    std::string text;
    char number[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(number, sizeof number, "%.17g", v[i]);
        text += (i == 0) ? "(" : (i % perRow == 0) ? "; " : ", ";
        text += number;
    }
    return text + ")";
}

// Compares element by element and reports at most one failure for the whole value. The failure is
// non-fatal, so the calling test goes on.
inline void ExpectNear(const double* actual, const double* expected, int count, int perRow,
                       double tolerance, const char* type, const std::source_location& where) {
    bool near = true;
    // Room for the largest value passed here, a 4x4 matrix; count must not exceed 16.
    double difference[16];
    for (int i = 0; i < count; ++i) {
        // A mismatch stops further comparing but not the loop, since the message prints every
        // difference.
        near = near && Near(actual[i], expected[i], tolerance);
        difference[i] = actual[i] - expected[i];
    }
    if (near) return;
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << type << " differs by more than " << tolerance << "\n  expected "
        << Numbers(expected, count, perRow) << "\n    actual " << Numbers(actual, count, perRow)
        << "\ndifference " << Numbers(difference, count, perRow);
}

}  // namespace testmath

// The default argument is evaluated at the call, so a failure points to the test's line and not to
// this header. A helper that wraps this check has to pass its own caller's location on.
inline void ExpectVec3Near(const Vec3& actual, const Vec3& expected, double tolerance,
                           const std::source_location& where = std::source_location::current()) {
    const double a[3] = {actual.x, actual.y, actual.z};
    const double e[3] = {expected.x, expected.y, expected.z};
    testmath::ExpectNear(a, e, 3, 3, tolerance, "Vec3", where);
}

// Angles are compared as plain numbers: headings a full turn apart count as different.
inline void ExpectHpbNear(const Hpb& actual, const Hpb& expected, double tolerance,
                          const std::source_location& where = std::source_location::current()) {
    const double a[3] = {actual.heading, actual.pitch, actual.bank};
    const double e[3] = {expected.heading, expected.pitch, expected.bank};
    testmath::ExpectNear(a, e, 3, 3, tolerance, "Hpb", where);
}

// Compares components, not rotations: a quaternion and its negation fail although they turn space
// alike.
inline void ExpectQuatNear(const Quat& actual, const Quat& expected, double tolerance,
                           const std::source_location& where = std::source_location::current()) {
    const double a[4] = {actual.x, actual.y, actual.z, actual.w};
    const double e[4] = {expected.x, expected.y, expected.z, expected.w};
    testmath::ExpectNear(a, e, 4, 4, tolerance, "Quat", where);
}

inline void ExpectMat3Near(const Mat3& actual, const Mat3& expected, double tolerance,
                           const std::source_location& where = std::source_location::current()) {
    testmath::ExpectNear(actual.m, expected.m, 9, 3, tolerance, "Mat3", where);
}

inline void ExpectMat4Near(const Mat4& actual, const Mat4& expected, double tolerance,
                           const std::source_location& where = std::source_location::current()) {
    testmath::ExpectNear(actual.m, expected.m, 16, 4, tolerance, "Mat4", where);
}

// The magnitudes of the far-and-tiny tables: squares of 1e-160 and 1e160
// leave the normal doubles, products of 1e200 and 1e300 overflow.
inline constexpr double FarMagnitudes[] = {1e-300, 1e-200, 1e-160, 1e-100, 1.0, 1e100, 1e160, 1e200, 1e300};

// A double as script text that reads back to the same bits.
inline std::string ExactText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}
