// The rotate tool in-process: its geometry tables, long drags that come
// back to the start, the growth of its records, the live flag shared by
// instances, and every failure path with the module's allocation failing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "module/Memory.h"
#include "module/Servers.h"
#include "qxhost/services/Services.h"
#include "qxhost/tools/DrawRecorder.h"
#include "tests/tools/LinkedHost.h"
#include "tools/RotateTool.h"

namespace {

std::string Nulls(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "null N" + std::to_string(i) + "\nposition N" + std::to_string(i) + " " +
                                            std::to_string(i % 7) + " 1 " + std::to_string(i % 3) + "\n";
    return text;
}

std::string SelectFirst(int count) {
    std::string text = "select";
    for (int i = 0; i < count; ++i) text += " N" + std::to_string(i);
    return text + "\n";
}

TEST(RingGeometry, PointsAdvanceInNineDegreeStepsFromEachRingsZeroDirection) {
    PointSlot ring[RingHandleCount];
    BuildRingGeometry(ring);
    const double radius[3] = {0.071, 0.082, 0.06};
    const double sin81 = 0.9876883405951378, sin9 = 0.15643446504023087;
    struct Case {
        int handle;
        Vec3 expected;
    } cases[] = {
        {0, {0, 0, 1.0 * 0.071}},           {1, {0, sin9 * 0.071, sin81 * 0.071}},
        {10, {0, 0.071, 0}},                {11, {0, sin81 * 0.071, -sin9 * 0.071}},
        {20, {0, -0.0, -0.071}},            {30, {0, -0.071, -0.0}},
        {40, {0, 0, 0.082}},                {50, {0.082, 0, 0}},
        {59, {sin9 * 0.082, 0, -sin81 * 0.082}},
        {80, {0, 0.06, 0}},                 {90, {0.06, 0, 0}},
        {110, {-0.06, -0.0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        EXPECT_EQ(ring[c.handle].p.x, c.expected.x);
        EXPECT_EQ(ring[c.handle].p.y, c.expected.y);
        EXPECT_EQ(ring[c.handle].p.z, c.expected.z);
    }
    // The second half of each ring is the exact negation of the first.
    for (int g = 0; g < 3; ++g)
        for (int k = 0; k < 20; ++k) {
            const Vec3& a = ring[40 * g + k].p;
            const Vec3& b = ring[40 * g + k + 20].p;
            EXPECT_TRUE(a.x == -b.x && a.y == -b.y && a.z == -b.z) << "ring " << g << " point " << k;
        }
    // Each pointer's tip is ring point 0, its tick starts at ring point 20,
    // and its inner points lie 0.0105 inside the ring.
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        const Vec3* p = &RingPointerGeometry[5 * g];
        const Vec3& zero = ring[40 * g].p;
        const Vec3& half = ring[40 * g + 20].p;
        EXPECT_TRUE(p[0].x == zero.x && p[0].y == zero.y && p[0].z == zero.z);
        EXPECT_TRUE(p[3].x == half.x && p[3].y == half.y && p[3].z == half.z);
        const double inner = radius[g] - 0.0105;
        const int along = g == 2 ? 1 : 2;  // the 0° direction: +Z, +Z, +Y
        EXPECT_EQ(p[1][along], inner);
        EXPECT_EQ(p[2][along], inner);
        EXPECT_EQ(p[4][along], -inner);
        EXPECT_EQ(p[1][g == 0 ? 1 : 0], 0.005);
        EXPECT_EQ(p[2][g == 0 ? 1 : 0], -0.005);
    }
}

// Seventy-two steps of 5 degrees about each ring bring every kind of item
// back to its start: free, parented under a turned and scaled parent,
// with a pivot rotation, and with an angle outside the range the angles
// come back in.
TEST(RotateTool, SeventyTwoStepsOfFiveComeBackToTheStart) {
    for (int ring = 0; ring < 3; ++ring) {
        SCOPED_TRACE(ring);
        std::string script =
            "null Free\nposition Free 1 2 3\nrotation Free 10 20 30\n"
            "null Parent\nposition Parent 0 1 0\nrotation Parent 20 10 0\nscale Parent 2 2 2\n"
            "null Child parent Parent\nposition Child 1 0 0\nrotation Child 0 0 30\n"
            "null Pivoted\nposition Pivoted 0 0 -2\nrotation Pivoted 5 0 0\npivotrotation Pivoted 15 0 0\n"
            "null Wide\nposition Wide -1 0 0\nrotation Wide 200 0 0\n"
            "select Free Child Pivoted Wide\ntool QX_cRotate\ndown constrain\n";
        for (int step = 1; step <= 72; ++step)
            script += "adjust " + std::to_string(40 * ring + 3) + " at " + std::to_string(step) + " 0\n";
        script +=
            "expect world Free 1 2 3 1e-9\nexpect rotation Free 10 20 30 1e-6\n"
            "expect world Child 1.8793852415718169 1 -0.6840402866513376 1e-9\nexpect rotation Child 20 10 30 1e-6\n"
            "expect world Pivoted 0 0 -2 1e-9\nexpect rotation Pivoted 20 0 0 1e-6\n"
            "expect world Wide -1 0 0 1e-9\nexpect rotation Wide 200 0 0 1e-6\n"
            "expect key Wide rotation.h 0 -2.792526803190927 1e-6\n";
        LinkedHost h;
        h.Run(script);
        EXPECT_EQ(static_cast<RotateToolState&>(h.Tool()).angle, 360);
    }
}

TEST(RotateTool, RecordsGrowInBlocksOfSixteenAndNeverShrink) {
    struct Step {
        int selected, capacity;  // selected 0: a fresh tool with 16 selected
    } steps[] = {{0, 16}, {17, 32}, {32, 32}, {33, 48}, {0, 16}, {32, 48}, {48, 48}, {1, 48}, {40, 48}, {48, 48},
                 {49, 64}};
    LinkedHost h;
    h.Run(Nulls(49));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.selected);
        if (s.selected == 0) {
            h.Run(SelectFirst(16) + "tool QX_cRotate\n");
        } else {
            h.Run(SelectFirst(s.selected) + "down\n");
        }
        EXPECT_EQ(h.Tool().capacity, s.capacity);
        EXPECT_EQ(h.Tool().itemCount, s.selected ? s.selected : 16);
    }
    // Every record is filled: the last item's turn is keyed.
    h.Run("adjust 0 at 1 0\nexpect log \"key \\\"N48\\\" position.x\"\n");
}

// The draw callback puts the rings where the handle callback puts the
// handles, under every handle-scale variant: ring 2 is drawn first, from
// its point 0 (handle 80) to its point 1 (handle 81).
TEST(RotateTool, DrawsTheRingsWhereTheHandlesAre) {
    for (int build : {598, 700, 4095}) {
        for (const char* view : {"view 1 7 position 3 4 12", "view 1 1 pixel 0.02"}) {
            SCOPED_TRACE(testing::Message() << "build " << build << ", " << view);
            LinkedHost h;
            h.Run("null A\nposition A 1 2 3\nselect A\nbuild " + std::to_string(build) + "\n" + view +
                  "\ntool QX_cRotate\ndraw 1\n");
            const auto& shapes = h.host.Tool().Recorder().Shapes();
            ASSERT_FALSE(shapes.empty());
            h.host.Tool().Event().view = 1;
            for (int k = 0; k < 2; ++k) {
                double out[3];
                ASSERT_EQ(h.host.Tool().Handle(80 + k, out), 81 + k);
                for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(shapes[0].points[k][i], out[i]) << "handle " << 80 + k;
            }
        }
    }
}

// The axis lines reach the last item's distance from the centre, also for
// an item too far out for the plain sum of squares.
TEST(RotateTool, AxisLinesReachAFarItemsDistance) {
    LinkedHost h;
    h.Run("null A\nposition A 3e200 0 -4e200\nselect A\ntool QX_cRotate\n");
    const auto& tool = static_cast<RotateToolState&>(h.Tool());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(tool.axisEnds[i].p[k], k == i ? 5e200 : 0.0);
            EXPECT_DOUBLE_EQ(tool.axisEnds[i + 3].p[k], k == i ? -5e200 : 0.0);
        }
    }
}

// What one draw puts where, in order, under a centre item turned a
// quarter about Y (frame rows -Z, +Y, +X) at (1, 0, 0), at the fixed
// scale 3: the rings 2, 1, 0, each as 39 lines and the closing line, the
// tick and the pointer triangle, dim and solid; while ring 0 is dragged,
// first the angle in white and the three axis lines, dashed, through the
// centre to the last item's distance (2), and ring 0 bright with its
// pointer turned by the angle about the frame's X axis.
TEST(RotateTool, DrawsRingsTwoOneZeroAndTheAngleAndAxesOnlyWhileARingIsActive) {
    using Kind = qxhost::DrawnShape::Kind;
    const Vec3 centre{1, 0, 0};
    const Vec3 rows[3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    const auto inFrame = [&](const Vec3& p) {
        return Vec3{p.x * rows[0].x + p.y * rows[1].x + p.z * rows[2].x,
                    p.x * rows[0].y + p.y * rows[1].y + p.z * rows[2].y,
                    p.x * rows[0].z + p.y * rows[1].z + p.z * rows[2].z};
    };
    const auto placed = [&](const Vec3& p) { return Vec3{centre.x + 3 * p.x, centre.y + 3 * p.y, centre.z + 3 * p.z}; };
    PointSlot unit[RingHandleCount];
    BuildRingGeometry(unit);

    struct Expected {
        Kind kind;
        std::vector<Vec3> points;
        ToolColour colour;
        int pattern;
        std::string text;
    };
    // `angle` degrees on ring 0, or no ring active when angle < 0.
    const auto expectedDraw = [&](int angle) {
        std::vector<Expected> out;
        if (angle >= 0) {
            out.push_back({Kind::Text, {{1.015, 0.015, 0.015}}, RotateWhite, 0, std::to_string(angle)});
            const std::vector<Vec3> axes[3] = {{{1, 0, -2}, {1, 0, 2}}, {{1, 2, 0}, {1, -2, 0}}, {{3, 0, 0}, {-1, 0, 0}}};
            for (const auto& line : axes) out.push_back({Kind::Line, line, RotateBright0, 1, ""});
        }
        // About the frame's X axis (world -Z).
        const double a = angle > 0 ? angle * 0.017453292519943295 : 0.0;
        const auto turned = [&](const Vec3& p) {
            return Vec3{p.x * std::cos(a) + p.y * std::sin(a), -p.x * std::sin(a) + p.y * std::cos(a), p.z};
        };
        for (int g = 2; g >= 0; --g) {
            const ToolColour colour = static_cast<ToolColour>((angle >= 0 && g == 0 ? RotateBright0 : RotateDim0) + g);
            Vec3 ring[40], pointer[5];
            for (int j = 0; j < 40; ++j) ring[j] = placed(inFrame(unit[40 * g + j].p));
            for (int j = 0; j < 5; ++j) {
                const Vec3 p = inFrame(RingPointerGeometry[5 * g + j]);
                pointer[j] = placed(g == 0 ? turned(p) : p);
            }
            for (int j = 0; j < 39; ++j) out.push_back({Kind::Line, {ring[j], ring[j + 1]}, colour, 0, ""});
            out.push_back({Kind::Line, {ring[0], ring[39]}, colour, 0, ""});
            out.push_back({Kind::Line, {pointer[3], pointer[4]}, colour, 0, ""});
            out.push_back({Kind::Triangle, {pointer[0], pointer[1], pointer[2]}, colour, 0, ""});
        }
        return out;
    };

    LinkedHost h;
    h.Run("null \"#qx_coordinate\"\nposition \"#qx_coordinate\" 1 0 0\nrotation \"#qx_coordinate\" 90 0 0\n"
          "null A\nposition A 1 2 0\nselect A\nbuild 598\nview 1 7 position 0 0 10\ntool QX_cRotate\n");
    for (int angle : {-1, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "angle " << angle);
        if (angle == 1) h.Run("down\nadjust 3 at 1 0\n");
        if (angle == 2) h.Run("adjust 3 at 2 0\n");
        h.Run("draw 1\n");
        const auto& shapes = h.host.Tool().Recorder().Shapes();
        const std::vector<Expected> expected = expectedDraw(angle);
        ASSERT_EQ(shapes.size(), expected.size());
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "shape " << i);
            const Expected& e = expected[i];
            ASSERT_EQ(shapes[i].kind, e.kind);
            EXPECT_EQ(shapes[i].text, e.text);
            for (int c = 0; c < 4; ++c) EXPECT_EQ(shapes[i].colour[c], ToolColours[e.colour][c]);
            if (e.kind != Kind::Text) {
                EXPECT_EQ(shapes[i].pattern, e.pattern);
            }
            for (std::size_t k = 0; k < e.points.size(); ++k)
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(shapes[i].points[k][c], e.points[k][c], 1e-9) << "point " << k;
        }
    }
    // Turned about the frame's X axis, world -Z: (0, 2, 0) from the centre
    // goes to (2 sin 2°, 2 cos 2°, 0).
    h.Run("expect world A 1.0697989934050018 1.9987816540381915 0 1e-9\n");
}

// A second instance's release clears the kind's live flag: the first then
// draws nothing, though it is ready.
TEST(RotateTool, AnyReleaseClearsTheLiveFlag) {
    LinkedHost h;
    h.Run("null A\nposition A 1 0 0\nselect A\nview 1 7 position 0 0 10\n");
    ToolCallbackTable tables[2]{};
    ToolLocal locals[2] = {{nullptr, &tables[0]}, {nullptr, &tables[1]}};
    for (ToolLocal& local : locals) ASSERT_EQ(ActivateRotateTool(1, qxhost::LookupService, &local, nullptr), 0);
    EXPECT_EQ(RotateToolLive, 1);
    // Drawing goes through the host's own recorder, which only takes calls
    // while it is open.
    qxhost::DrawRecorder& recorder = h.host.Tool().Recorder();
    recorder.Begin(1, {0, 0, 10}, {0, 0, -1});
    tables[0].draw(locals[0].instance, recorder.Access());
    EXPECT_EQ(recorder.Counts().lines, 123);

    tables[1].release(locals[1].instance);
    EXPECT_EQ(RotateToolLive, 0);
    recorder.Begin(1, {0, 0, 10}, {0, 0, -1});
    tables[0].draw(locals[0].instance, recorder.Access());
    EXPECT_EQ(recorder.Counts().lines, 0);
    recorder.End();
    EXPECT_EQ(tables[0].count(locals[0].instance, nullptr), 120);
    tables[0].release(locals[0].instance);
    tables[0].release(nullptr);  // only clears the flag

    // The shared slots answer the same whatever the state.
    EXPECT_STREQ(tables[0].help(nullptr, nullptr), "");
    EXPECT_EQ(tables[0].dirty(nullptr), 1);
    EXPECT_EQ(tables[0].start(nullptr, nullptr), 0);
    EXPECT_EQ(tables[0].panel(nullptr), nullptr);
}

// Activation fails with status 3 when the instance, the binding or the
// first records fail; "err" wherever the messages exist.
TEST(RotateToolFaults, ActivationFailsCleanly) {
    struct Case {
        const char* name;
        int failAt;
        const char* withdraw;
        const char* expected;
    } cases[] = {
        {"instance", 1, nullptr, "message error \"err\"\nstatus QX_cRotate 3\n"},
        {"records", 2, nullptr, "message error \"err\"\nstatus QX_cRotate 3\n"},
        {"binding", 0, "LW Command Interface", "message error \"err\"\nstatus QX_cRotate 3\n"},
        {"binding without messages", 0, "Info Messages 2", "status QX_cRotate 3\n"},
        {"instance without messages", 1, "Info Messages 2", "status QX_cRotate 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkedHost h;
        h.Run("null A\nselect A\n" + std::string(c.withdraw ? "without \"" + std::string(c.withdraw) + "\"\n" : ""));
        const int live = LiveAllocations();
        FailAllocationAfter(c.failAt);
        EXPECT_EQ(h.Run("tool QX_cRotate\n"), c.expected);
        FailAllocationAfter(0);
        EXPECT_EQ(LiveAllocations(), live);
        EXPECT_FALSE(h.host.Tool().Active());
    }
}

// A snapshot whose records cannot grow leaves the tool alive but not
// ready (no handles, nothing drawn, every step refused) until a later
// mouse-down has the memory; at activation and at a mouse-down alike.
TEST(RotateToolFaults, FailedGrowthLeavesTheToolNotReadyUntilTheNextMouseDown) {
    const std::string notReady =
        "count\nhandle 0\nadjust 0 at 1 0\ndraw 1\n";
    for (bool atActivation : {true, false}) {
        SCOPED_TRACE(atActivation ? "at activation" : "at mouse-down");
        LinkedHost h;
        h.Run(Nulls(17) + "view 1 7 position 0 0 10\n" + SelectFirst(atActivation ? 17 : 1));
        const int live = LiveAllocations();
        if (atActivation) {
            FailAllocationAfter(3, 2);  // after the instance and the first records
            EXPECT_EQ(h.Run("tool QX_cRotate\n"), "message error \"err\"\nstatus QX_cRotate 0\n");
        } else {
            h.Run("tool QX_cRotate\n" + SelectFirst(17));
            FailAllocationAfter(1, 2);
            EXPECT_EQ(h.Run("down\n"), "message error \"err\"\n");
        }
        FailAllocationAfter(0);
        EXPECT_EQ(h.Tool().capacity, 0);
        EXPECT_EQ(h.Tool().records, nullptr);
        EXPECT_EQ(h.Run(notReady),
                  "count 0\nhandle 0 none\nadjust 0 -1\ndraw 1 lines=0 triangles=0 quads=0 texts=0\n");
        EXPECT_EQ(h.Run("down\ncount\n"), "message warning \"World Coord Mode\"\ncount 120\n");
        EXPECT_EQ(h.Tool().capacity, 32);
        h.Run("adjust 0 at 1 0\nexpect log \"key \\\"N16\\\" rotation.b\"\n");
        h.Run("drop\n");
        EXPECT_EQ(LiveAllocations(), live);
    }
}

// Every allocation call of a session failing in turn: whatever fails, the
// session runs on, and once the tool is dropped nothing is left behind.
TEST(RotateToolFaults, EveryAllocationFailingInTurnLeavesNothingBehind) {
    const std::string drag = "down\nadjust 0 at 1 0\n" + SelectFirst(33) + "down\nadjust 0 at 2 0\ndraw 0\ncount\ndrop\n";
    for (int n = 1; n <= 6; ++n)
        for (int times : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "call " << n << ", " << times << " in a row");
            LinkedHost h;
            h.Run(Nulls(33) + SelectFirst(17));
            const int live = LiveAllocations();
            FailAllocationAfter(n, times);
            h.Run("tool QX_cRotate\n");
            if (h.host.Tool().Active()) h.Run(drag);
            FailAllocationAfter(0);
            EXPECT_EQ(LiveAllocations(), live);
        }
}

}  // namespace
