// Commands through far and tiny parent scales and about far centres, at
// every magnitude from 1e-300 to 1e300: the world walk's inverses of tiny
// scales, the world paste and QX_RotatePos's turn about its centre.
#include <gtest/gtest.h>

#include <string>

#include "tests/TestMath.h"
#include "tests/commands/CommandScript.h"

namespace {

// "x y z" for a script.
std::string Xyz(double x, double y, double z) { return ExactText(x) + " " + ExactText(y) + " " + ExactText(z); }

// A world point L × (1, 2, -3) pasted onto a child of a parent scaled by L,
// turned a quarter about Y and at the origin: the child's keys are the point
// in the parent's space, (3, 2, 1), and its world position the point.
TEST(FarValues, WorldPasteThroughEveryParentScale) {
    for (const double L : FarMagnitudes) {
        SCOPED_TRACE(testing::Message() << "parent scale " << L);
        const CommandScriptRun run = RunCommandScript(
            "scale.qxs", "null Point\nposition Point " + Xyz(L, 2 * L, -3 * L) +
                             "\nnull Parent\nrotation Parent 90 0 0\nscale Parent " + Xyz(L, L, L) +
                             "\nnull Child parent Parent\nselect Point\nrun QX_vCopy_MemVec\nselect Child\n"
                             "run QX_vPaste_wPos\nexpect key Child position.x 0 3 1e-14\n"
                             "expect key Child position.y 0 2 1e-14\nexpect key Child position.z 0 1 1e-14\n"
                             "expect world Child " + Xyz(L, 2 * L, -3 * L) + " " + ExactText(4 * L * 1e-15) + "\n");
        EXPECT_EQ(run.status, qxhost::ExitStatus::Success) << run.error << "\n" << run.log;
        EXPECT_EQ(run.log.find("message error"), std::string::npos) << run.log;
    }
}

// Two parents each scaled by L, whose scales multiply beyond the largest
// double or below the smallest: a world point k·L² × (1, 2, -3) pasted
// onto their grandchild keys k × (3, 2, 1), where the composed inverse
// alone would be infinite or 0 (a key of 0, or "err").
TEST(FarValues, WorldPasteThroughChainedScales) {
    const struct {
        double L, k;
    } cases[] = {{1e200, 1e-300}, {1e160, 1e-250}, {1e-200, 1e300}, {1e-160, 1e250}, {2.0, 1.0}, {1e100, 1e-100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "parents scaled " << c.L << ", keys " << c.k);
        const double w = c.k * c.L * c.L;
        const std::string scale = Xyz(c.L, c.L, c.L), tolerance = " " + ExactText(c.k * 1e-14) + "\n";
        const CommandScriptRun run = RunCommandScript(
            "chain.qxs", "null Point\nposition Point " + Xyz(w, 2 * w, -3 * w) + "\nnull Grand\nscale Grand " +
                             scale + "\nnull Parent parent Grand\nrotation Parent 90 0 0\nscale Parent " + scale +
                             "\nnull Child parent Parent\nselect Point\nrun QX_vCopy_MemVec\nselect Child\n"
                             "run QX_vPaste_wPos\nexpect key Child position.x 0 " + ExactText(3 * c.k) + tolerance +
                             "expect key Child position.y 0 " + ExactText(2 * c.k) + tolerance +
                             "expect key Child position.z 0 " + ExactText(c.k) + tolerance);
        EXPECT_EQ(run.status, qxhost::ExitStatus::Success) << run.error << "\n" << run.log;
        EXPECT_EQ(run.log.find("message error"), std::string::npos) << run.log;
    }
}

// A key at L × (1, 1, 0) turned a quarter about Z around the centre
// L × (1, 0, 0) lands on the origin's X row: L × (0, 0, 0) within rounding.
TEST(FarValues, RotatePosAboutEveryCentre) {
    for (const double L : FarMagnitudes) {
        SCOPED_TRACE(testing::Message() << "centre " << L);
        const CommandScriptRun run = RunCommandScript(
            "centre.qxs", "null Item\nposition Item " + ExactText(L) + " " + ExactText(L) +
                              " 0\nselect Item\npanel set \"Frame\" 0\npanel set \"-\" 0\npanel set \"X\" " +
                              ExactText(L) + "\npanel set \"Y\" 0\npanel set \"Z\" 0\npanel set \"B\" 90\n"
                              "panel confirm\nrun QX_RotatePos\nexpect world Item 0 0 0 " +
                              ExactText(L * 1e-15) + "\n");
        EXPECT_EQ(run.status, qxhost::ExitStatus::Success) << run.error << "\n" << run.log;
        EXPECT_NE(run.log.find("key \"Item\" position.x 0"), std::string::npos) << run.log;
    }
}

}  // namespace
