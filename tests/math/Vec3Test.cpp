#include "math/Vec3.h"

#include "tests/TestMath.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr Vec3 Untouched = {7, 8, 9};

TEST(Vec3, IndexedComponents) {
    Vec3 v = {1, 2, 3};
    v[1] = 5;
    const Vec3& c = v;
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 5);
    EXPECT_EQ(c[2], 3);
}

TEST(Vec3, Normalize) {
    Vec3 out = Untouched;
    EXPECT_EQ(Vec3Normalize(out, {3, 0, -4}), 0);
    ExpectVec3Near(out, {0.6, 0, -0.8}, 2e-16);

    Vec3 v = {0, 2, 0};
    EXPECT_EQ(Vec3Normalize(v, v), 0);
    ExpectVec3Near(v, {0, 1, 0}, 0);
}

TEST(Vec3, NormalizeFailsAndLeavesOutAlone) {
    const struct {
        const char* name;
        Vec3 v;
    } cases[] = {
        {"zero", {0, 0, 0}},
        {"NaN", {1, NaN, 0}},
        {"squares overflow", {1e200, 1e200, 0}},
        {"infinite", {INFINITY, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 out = Untouched;
        EXPECT_EQ(Vec3Normalize(out, c.v), 1);
        ExpectVec3Near(out, Untouched, 0);
    }
}

TEST(Vec3, CrossNormalize) {
    Vec3 out = Untouched;
    EXPECT_EQ(Vec3CrossNormalize(out, {2, 0, 0}, {0, 3, 0}), 0);
    ExpectVec3Near(out, {0, 0, 1}, 0);
    EXPECT_EQ(Vec3CrossNormalize(out, {0, 0, 5}, {1, 0, 0}), 0);
    ExpectVec3Near(out, {0, 1, 0}, 0);

    // out may be either input.
    const Vec3 a = {1, 2, 3}, b = {-2, 0.5, 4};
    Vec3 expected;
    ASSERT_EQ(Vec3CrossNormalize(expected, a, b), 0);
    Vec3 aliasA = a, aliasB = b;
    EXPECT_EQ(Vec3CrossNormalize(aliasA, aliasA, b), 0);
    EXPECT_EQ(Vec3CrossNormalize(aliasB, a, aliasB), 0);
    ExpectVec3Near(aliasA, expected, 0);
    ExpectVec3Near(aliasB, expected, 0);
}

TEST(Vec3, CrossNormalizeFailsWithZero) {
    const struct {
        const char* name;
        Vec3 a, b;
    } cases[] = {
        {"parallel", {1, 2, 3}, {2, 4, 6}},
        {"opposite", {0, 1, 0}, {0, -3, 0}},
        {"zero input", {0, 0, 0}, {1, 0, 0}},
        {"NaN input", {NaN, 0, 0}, {0, 1, 0}},
        {"squares overflow", {1e200, 0, 0}, {0, 1e200, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 out = Untouched;
        EXPECT_EQ(Vec3CrossNormalize(out, c.a, c.b), 1);
        ExpectVec3Near(out, {0, 0, 0}, 0);
    }
}

}  // namespace
