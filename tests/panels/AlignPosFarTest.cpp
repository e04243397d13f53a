// QX_AlignPos "1:Near" with its ends from 1e-300 to 1e300 apart: every
// inner item lands on the line's nearest point; ordinary values keep the
// plain projection's bits.
#include <gtest/gtest.h>

#include <string>

#include "math/Vec3.h"
#include "tests/TestMath.h"
#include "tests/commands/CommandScript.h"

namespace {

std::string Position(const char* item, double x, double y, double z) {
    return std::string("position ") + item + " " + ExactText(x) + " " + ExactText(y) + " " + ExactText(z) + "\n";
}

std::string ExpectWorld(const char* item, double x, double y, double z, double tolerance) {
    return std::string("expect world ") + item + " " + ExactText(x) + " " + ExactText(y) + " " + ExactText(z) + " " +
           ExactText(tolerance) + "\n";
}

std::string NearRun(const std::string& scene) {
    return scene + "select First Near Out Last\npanel set \"mode\" 0\npanel confirm\nrun QX_AlignPos\n";
}

// Last at the origin, First at (L, L, 0): Near at (L/4, 3L/4, L/2) goes to
// the middle, Out at (2L, 2L, L) beyond the first end to (2L, 2L, 0).
TEST(AlignPosFar, NearProjectsAtEveryMagnitude) {
    for (const double L : {1e-300, 1e-200, 1e-160, 1e-100, 1e-7, 1.0, 3e7, 1e100, 1e160, 1e200, 1e300}) {
        SCOPED_TRACE(testing::Message() << "ends " << L << " apart");
        const double tolerance = L * 1e-15;
        const std::string scene = "null First\nnull Near\nnull Out\nnull Last\n" + Position("First", L, L, 0) +
                                  Position("Near", 0.25 * L, 0.75 * L, 0.5 * L) + Position("Out", 2 * L, 2 * L, L);
        const CommandScriptRun run =
            RunCommandScript("far.qxs", NearRun(scene) + ExpectWorld("Near", 0.5 * L, 0.5 * L, 0, tolerance) +
                                            ExpectWorld("Out", 2 * L, 2 * L, 0, 2 * tolerance) +
                                            ExpectWorld("First", L, L, 0, 0) + ExpectWorld("Last", 0, 0, 0, 0));
        EXPECT_EQ(run.status, qxhost::ExitStatus::Success) << run.error << "\n" << run.log;
        EXPECT_EQ(run.log.find("message error"), std::string::npos) << run.log;
    }
}

// Ordinary ends and items: the keys are the plain projection's,
// a + d × (((p - a) · d) × (1 / (d · d))), to the last bit.
TEST(AlignPosFar, OrdinaryValuesKeepThePlainProjection) {
    const double a[3] = {-1.5, 0.25, 3.0}, b[3] = {4.0, -2.0, 7.125}, p[3] = {0.3, 1.7, -0.9};
    double d[3], e[3];
    for (int i = 0; i < 3; ++i) d[i] = b[i] - a[i], e[i] = p[i] - a[i];
    const double s = 1.0 / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double t = (e[0] * d[0] + e[1] * d[1] + e[2] * d[2]) * s;
    const std::string scene = "null First\nnull Near\nnull Out\nnull Last\n" + Position("First", b[0], b[1], b[2]) +
                              Position("Near", p[0], p[1], p[2]) + Position("Out", a[0], a[1], a[2]) +
                              Position("Last", a[0], a[1], a[2]);
    const CommandScriptRun run = RunCommandScript(
        "plain.qxs", NearRun(scene) + "expect key Near position.x 0 " + ExactText(a[0] + d[0] * t) + " 0\n" +
                         "expect key Near position.y 0 " + ExactText(a[1] + d[1] * t) + " 0\n" +
                         "expect key Near position.z 0 " + ExactText(a[2] + d[2] * t) + " 0\n");
    EXPECT_EQ(run.status, qxhost::ExitStatus::Success) << run.error << "\n" << run.log;
}

// Ends that coincide give no line: nothing moves. An item whose nearest
// point lies beyond the largest double has no point to key: "err", and
// that item keeps its keys.
TEST(AlignPosFar, NoLineOrNoPointKeysNothing) {
    const struct {
        const char* name;
        Vec3 first, last;
        int errors;
    } cases[] = {
        {"coincident ends", {2, 3, 4}, {2, 3, 4}, 0},
        {"nearest points beyond the largest double", {0.8e308, 0.6e308, 0}, {0, 0, 0}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scene = "null First\nnull Near\nnull Out\nnull Last\n" +
                                  Position("First", c.first.x, c.first.y, c.first.z) +
                                  Position("Last", c.last.x, c.last.y, c.last.z) +
                                  Position("Near", 1.7e308, 1.7e308, 0) + Position("Out", 1.7e308, 1.6e308, 0);
        const CommandScriptRun run =
            RunCommandScript("none.qxs", NearRun(scene) + ExpectWorld("Near", 1.7e308, 1.7e308, 0, 0) +
                                             ExpectWorld("Out", 1.7e308, 1.6e308, 0, 0));
        EXPECT_EQ(run.status, qxhost::ExitStatus::Success) << run.error << "\n" << run.log;
        int errors = 0;
        for (std::size_t at = run.log.find("message error \"err\""); at != std::string::npos;
             at = run.log.find("message error \"err\"", at + 1))
            ++errors;
        EXPECT_EQ(errors, c.errors) << run.log;
    }
}

// Ends 1e308 either side of the origin, whose difference is beyond the
// largest double, still make a line in every mode.
TEST(AlignPosFar, EndsBeyondTheLargestDoubleApartStillMakeALine) {
    const double third = 1e308 / 3, twoThirds = 2 * third;
    const struct {
        int mode;
        double near, out;  // the X keyed
    } cases[] = {{0, 0.5e308, -0.25e308}, {1, third, -third}, {2, 0, -twoThirds}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        const std::string scene = "null First\nnull Near\nnull Out\nnull Last\n" + Position("First", 1e308, 0, 0) +
                                  Position("Last", -1e308, 0, 0) + Position("Near", 0.5e308, 1e308, 0) +
                                  Position("Out", -0.25e308, -1e308, 1e308);
        const CommandScriptRun run = RunCommandScript(
            "wide.qxs", scene + "select First Near Out Last\npanel set \"mode\" " + std::to_string(c.mode) +
                            "\npanel confirm\nrun QX_AlignPos\n" + ExpectWorld("Near", c.near, 0, 0, 1e293) +
                            ExpectWorld("Out", c.out, 0, 0, 1e293));
        EXPECT_EQ(run.status, qxhost::ExitStatus::Success) << run.error << "\n" << run.log;
        EXPECT_EQ(run.log.find("message error"), std::string::npos) << run.log;
    }
}

}  // namespace
