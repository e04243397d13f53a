// QX_RotatePos: the key-range button's frames, and the centre of a turn in
// "World" space under a parent with scale or pivot.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "panels/RotatePos.h"
#include "tests/commands/CommandScript.h"

namespace {

// A number as the script reads it back, to the last bit.
std::string Exact(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// A key on a whole frame is kept at frame / fps seconds; that times the
// rate often lands just below the frame (29 / 25 × 25 = 28.999999999999996),
// and the frame must not be lost. Every whole frame of a long range comes
// back at every rate.
TEST(KeyRangeFrame, EveryWholeFrameComesBack) {
    for (double fps : {24.0, 25.0, 29.97, 30.0, 60.0}) {
        SCOPED_TRACE(fps);
        int lost = 0;
        for (int frame = -40000; frame <= 40000; ++frame)
            if (KeyRangeFrame(frame / fps, fps) != frame) ++lost;
        EXPECT_EQ(lost, 0);
    }
}

// Within the host's key tolerance of a whole frame (1e-6 s, so 1e-6 × fps
// frames) the time is that frame; farther off it is truncated toward zero.
TEST(KeyRangeFrame, WholeFrameWithinTheKeyToleranceElseTruncatedTowardZero) {
    const struct {
        double fps, seconds;
        int frame;
    } cases[] = {
        {24, 0.99, 23},        {24, 2.0, 48},         {24, -0.99, -23},      {24, 2.0 - 0.9e-6, 48},
        {24, 2.0 + 0.9e-6, 48}, {24, 2.0 - 1.1e-6, 47}, {24, -2.0 + 1.1e-6, -47},
        {25, 1.16, 29},        {25, -1.16, -29},      {25, 1.18, 29},        {25, -1.18, -29},
        {25, 1.16 - 3e-6, 28}, {25, -1.16 + 3e-6, -28},
        {29.97, 61 / 29.97, 61}, {29.97, -61 / 29.97, -61}, {29.97, 61.5 / 29.97, 61},
        {30, 4.1, 123},        {30, -4.1, -123},      {30, 4.1 - 2e-6, 122},
        {60, 123 / 60.0, 123}, {60, -247 / 60.0, -247}, {60, 0.5e-6, 0}, {60, -0.5 / 60, 0},
        {30, 1e12, 2147483647}, {30, -1e12, -2147483647 - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s at " << c.fps << " fps");
        EXPECT_EQ(KeyRangeFrame(c.seconds, c.fps), c.frame);
    }
}

// The key-range button fills the start and end fields from the last
// selected item's first and last position key, on both ends and signs.
TEST(KeyRangeButton, FillsBothFieldsWithTheWholeFramesOfTheKeys) {
    const struct {
        double fps, first, last;
        const char *start, *end;
    } cases[] = {
        {24, 0.99, 2.0 - 4e-7, "23", "48"},
        {25, -29 / 25.0, 29 / 25.0, "-29", "29"},
        {29.97, -61 / 29.97, 122 / 29.97, "-61", "122"},
        {30, -123 / 30.0, 123 / 30.0, "-123", "123"},
        {60, -245 / 60.0, 247 / 60.0, "-245", "247"},
        {25, -1.18, 1.16 - 3e-6, "-29", "28"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps");
        const CommandScriptRun run = RunCommandScript(
            "keyrange.qxs", "fps " + Exact(c.fps) + "\nnull A\nkey A position.y " + Exact(c.first) +
                                " 1\nkey A position.z " + Exact(c.last) +
                                " 1\nselect A\npanel press \"Key\"\npanel cancel\nrun QX_RotatePos\n");
        EXPECT_EQ(run.status, qxhost::ExitStatus::Success) << run.error << "\n" << run.log;
        const std::string shown = std::string("panel value \"Frame\" \"") + c.start + "\"\npanel value \"-\" \"" +
                                  c.end + "\"\npanel closed cancel\n";
        EXPECT_NE(run.log.find(shown), std::string::npos) << run.log;
    }
}

// In "World" space the centre is a world point: a key that sits on it stays
// where it is under any turn, whatever the parent's position, rotation,
// scale and pivot (the centre is the item's own world position, copied).
TEST(RotatePosWorldSpace, KeyOnTheWorldCentreStaysUnderAnyParent) {
    const struct {
        const char* name;
        const char* scene;  // makes Parent, and Item under it
        const char* angles;
    } cases[] = {
        {"scale 2 and pivot (1, 0, 0)",
         "null Parent\nposition Parent 5 0 0\nscale Parent 2 2 2\npivot Parent 1 0 0\n"
         "null Item parent Parent\nposition Item -1.5 0 0\n",
         "panel set \"H\" 180\n"},
        {"pivot only",
         "null Parent\nposition Parent 5 0 0\npivot Parent 1 2 3\nnull Item parent Parent\nposition Item 0.5 0.5 0.5\n",
         "panel set \"H\" 90\npanel set \"B\" 30\n"},
        {"non-uniform scale, turned, under a scaled grandparent",
         "null Grand\nposition Grand 1 2 3\nrotation Grand 0 20 0\nscale Grand 3 3 3\nnull Parent parent Grand\n"
         "position Parent 1 0 0\nrotation Parent 30 0 0\nscale Parent 2 1 0.5\npivot Parent 0.5 0 0\n"
         "null Item parent Parent\nposition Item 1 1 1\n",
         "panel set \"H\" 45\npanel set \"P\\x03(g:1)\" 60\n"},
        {"rotation only", "null Parent\nposition Parent 2 0 0\nrotation Parent 90 0 0\nnull Item parent Parent\n"
                          "position Item 1 2 3\n",
         "panel set \"H\" 180\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandScriptRun run = RunCommandScript(
            "world.qxs", std::string(c.scene) +
                             "select Item\nrun QX_vCopy_MemVec\nprint world Item\npanel set \"Frame\" 0\n"
                             "panel set \"-\" 0\n" +
                             c.angles + "panel confirm\nrun QX_RotatePos\nprint world Item\n");
        ASSERT_EQ(run.status, qxhost::ExitStatus::Success) << run.error << "\n" << run.log;
        ASSERT_NE(run.log.find("key \"Item\" position.x 0"), std::string::npos) << run.log;
        // The host's world position of the item, before and after the turn.
        double p[2][3];
        std::size_t at = 0;
        for (auto& v : p) {
            at = run.log.find("world \"Item\" ", at);
            ASSERT_NE(at, std::string::npos) << run.log;
            ASSERT_EQ(std::sscanf(run.log.c_str() + at, "world \"Item\" %lf %lf %lf", &v[0], &v[1], &v[2]), 3);
            ++at;
        }
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[1][i], p[0][i], 1e-12) << "component " << i;
    }
}

}  // namespace
