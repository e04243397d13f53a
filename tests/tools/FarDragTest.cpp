// The tools with far and tiny values: lengths and frames at every
// magnitude from 1e-300 to 1e300, and drag steps whose values cannot be
// represented, which key nothing wrong and say "err" once a press.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/TestMath.h"
#include "tests/tools/LinkedHost.h"
#include "tools/MoveTool.h"
#include "tools/RotateTool.h"
#include "tools/ScaleTool.h"

namespace {

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The move label is the length of the move, along an arrow turned 30
// degrees off the world axes, at any magnitude.
TEST(FarDrag, MoveLabelIsTheLengthAtEveryMagnitude) {
    for (const double L : FarMagnitudes) {
        SCOPED_TRACE(testing::Message() << "drag " << L);
        LinkedHost h;
        h.Run("null \"#qx_coordinate\"\nrotation \"#qx_coordinate\" 30 0 0\nnull A\nselect A\ntool QX_cMove\ndown\n");
        // Along the frame's X axis, (cos 30, 0, -sin 30) in the world.
        h.Run("adjust 1 by " + ExactText(L * 0.8660254037844387) + " 0 " + ExactText(-L * 0.5) + "\n");
        EXPECT_NEAR(static_cast<MoveToolState&>(h.Tool()).labelValues.x, L, L * 4e-16);
    }
}

// The axis lines reach the last item's distance from the centre.
TEST(FarDrag, RotateAxisLinesReachTheItemsDistanceAtEveryMagnitude) {
    for (const double L : FarMagnitudes) {
        SCOPED_TRACE(testing::Message() << "distance " << 5 * L);
        LinkedHost h;
        h.Run("null A\nposition A " + ExactText(3 * L) + " 0 " + ExactText(-4 * L) + "\nselect A\ntool QX_cRotate\n");
        const auto& tool = static_cast<RotateToolState&>(h.Tool());
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) {
                EXPECT_DOUBLE_EQ(tool.axisEnds[i].p[k], k == i ? 5 * L : 0.0);
                EXPECT_DOUBLE_EQ(tool.axisEnds[i + 3].p[k], k == i ? -5 * L : 0.0);
            }
    }
}

// QX_vMove aims from the centre item at the last item, however far; closer
// than 2^-52 on every axis the two count as one place: the world's axes.
TEST(FarDrag, VectorMoveAimsAtEveryMagnitude) {
    for (const double L : {1e-300, 1e-15, 1.0, 1e100, 1e200, 1e300}) {
        SCOPED_TRACE(testing::Message() << "offset " << L);
        LinkedHost h;
        const std::string log = h.Run("null \"#qx_coordinate\"\nnull A\nposition A " + ExactText(3 * L) + " 0 " +
                                      ExactText(4 * L) + "\nselect A\ntool QX_vMove\ndown\n");
        const Mat3& frame = h.Tool().frame;
        const bool aims = L > 0x1p-52;
        const double expected[9] = {0.8, 0, -0.6, 0, 1, 0, 0.6, 0, 0.8};
        const double world[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(frame.m[k], aims ? expected[k] : world[k], 1e-15) << k;
        EXPECT_EQ(log.find("World Coord Mode") != std::string::npos, !aims) << log;
    }
}

// Under two parents each scaled by L, whose scales multiply beyond the
// largest double or below the smallest, a drag of nothing keys the items
// where they are: k × (1, 2, -3), where the composed inverse alone would
// be infinite or 0.
TEST(FarDrag, MoveKeysThroughChainedScales) {
    const struct {
        double L, k;
    } cases[] = {{1e200, 1e-300}, {1e-200, 1e300}, {1e-160, 1e250}, {2.0, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "parents scaled " << c.L);
        LinkedHost h;
        const std::string l = ExactText(c.L);
        h.Run("null Grand\nscale Grand " + l + " " + l + " " + l + "\nnull Parent parent Grand\nscale Parent " + l +
              " " + l + " " + l + "\nnull Child parent Parent\nposition Child " + ExactText(c.k) + " " +
              ExactText(2 * c.k) + " " + ExactText(-3 * c.k) +
              "\nselect Child\ntool QX_cMove\ndown\nadjust 18 by 0 0 0\n");
        const std::string t = " " + ExactText(c.k * 1e-14) + "\n";
        h.Run("expect key Child position.x 0 " + ExactText(c.k) + t + "expect key Child position.y 0 " +
              ExactText(2 * c.k) + t + "expect key Child position.z 0 " + ExactText(-3 * c.k) + t);
    }
}

// A factor beyond the largest double is refused (-1): nothing is keyed,
// the label keeps the last factor, and "err" is shown once a press.
TEST(FarDrag, ScaleRefusesAFactorBeyondTheLargestDouble) {
    LinkedHost h;
    h.Run("null A\nposition A 3 5 -1\nselect A\ntool QX_sMove\ndown\nadjust 1 by 0.5 0 0\n");
    const std::string log = h.Run("adjust 1 by 1e305 0 0\ndraw 1\nadjust 2 by 2e305 0 0\ndraw 1\n");
    EXPECT_EQ(Count(log, "adjust 1 -1\n"), 1) << log;
    EXPECT_EQ(Count(log, "adjust 2 -1\n"), 1) << log;
    EXPECT_EQ(Count(log, "message error \"err\""), 1) << log;
    EXPECT_EQ(Count(log, "text \"(150.000%)\""), 2) << log;
    EXPECT_EQ(log.find("key \""), std::string::npos) << log;
    h.Run("expect key A position.x 0 4.5 0\n");
    // The next press may say it again.
    EXPECT_EQ(Count(h.Run("down\nadjust 1 by 1e305 0 0\n"), "message error \"err\""), 1);
    // A first step refused draws no label.
    LinkedHost fresh;
    fresh.Run("null A\nselect A\ntool QX_sMove\ndown\n");
    EXPECT_EQ(Count(fresh.Run("adjust 1 by 1e305 0 0\ndraw 1\n"), "text \""), 0);
}

// A drag beyond the largest double in the frame's axes is refused like a
// factor; an item whose new position is beyond it keeps its keys, the
// others move, and "err" is shown once a press.
TEST(FarDrag, MoveStepsThatCannotBeRepresented) {
    LinkedHost h;
    h.Run("null \"#qx_coordinate\"\nrotation \"#qx_coordinate\" 45 0 0\nnull A\nselect A\ntool QX_cMove\ndown\n");
    std::string log = h.Run("adjust 1 by 1.7e308 0 -1.7e308\nadjust 1 by 1.7e308 0 -1.7e308\n");
    EXPECT_EQ(Count(log, "adjust 1 -1\n"), 2) << log;
    EXPECT_EQ(Count(log, "message error \"err\""), 1) << log;

    LinkedHost far;
    far.Run("null Far\nposition Far 1.5e308 0 0\nnull Near\nselect Far Near\ntool QX_cMove\ndown\n");
    log = far.Run("adjust 1 by 1e308 0 0\nadjust 1 by 1.1e308 0 0\n");
    EXPECT_EQ(Count(log, "adjust 1 1\n"), 2) << log;
    EXPECT_EQ(Count(log, "message error \"err\""), 1) << log;
    far.Run("expect key Far position.x 0 1.5e308 0\nexpect key Near position.x 0 1.1e308 0\n");
}

// An item turned about a centre beyond the largest double from it keeps
// its keys; the others turn; "err" once a press.
TEST(FarDrag, RotateItemsThatCannotBeTurnedKeepTheirKeys) {
    LinkedHost h;
    h.Run("null \"#qx_coordinate\"\nposition \"#qx_coordinate\" -1e308 0 0\nnull Far\nposition Far 1e308 0 0\n"
          "null Near\nposition Near -1e308 1 0\nselect Far Near\ntool QX_cRotate\ndown\n");
    const std::string log = h.Run("adjust 40 at 10 0\nadjust 40 at 20 0\n");
    EXPECT_EQ(Count(log, "message error \"err\""), 1) << log;
    EXPECT_EQ(log.find("key \"Far\""), std::string::npos) << log;
    EXPECT_NE(log.find("key \"Near\""), std::string::npos) << log;
}

}  // namespace
