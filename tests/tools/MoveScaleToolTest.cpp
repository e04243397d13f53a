// The move and scale tools in-process: the QX_vMove frame and its
// fallbacks, what the arrows and boxes draw in which colours, and the live
// flag the two move tools share.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "module/Servers.h"
#include "qxhost/services/Services.h"
#include "qxhost/tools/DrawRecorder.h"
#include "tests/tools/LinkedHost.h"
#include "tools/MoveTool.h"
#include "tools/ScaleTool.h"

namespace {

using qxhost::DrawnShape;

// What the current tool draws into view 1 (a top view).
std::vector<DrawnShape> Draw(LinkedHost& h) {
    EXPECT_TRUE(h.host.Tool().Draw(1, {0, 10, 0}, {0, -1, 0}));
    return h.host.Tool().Recorder().Shapes();
}

void ExpectRows(const Mat3& m, const Vec3 (&rows)[3], double tolerance) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[3 * r + c], rows[r][c], tolerance) << "row " << r << " column " << c;
}

TEST(VectorMoveFrame, AimsZFromTheCentreItemAtTheLastItemOrFallsBackToTheWorld) {
    const Vec3 world[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Vec3 aimed[3] = {{0.8, 0, -0.6}, {0, 1, 0}, {0.6, 0, 0.8}};
    struct Case {
        const char* name;
        const char* centre;  // statements placing the centre item, or none
        Vec3 last;
        const Vec3 (*rows)[3];
        const char* messages;
    } cases[] = {
        {"from the origin", "null \"#qx_coordinate\"\n", {3, 0, 4}, &aimed, "message info \"Using Specific Center\"\n"},
        {"from elsewhere, the centre item turned",
         "null \"#qx_coordinate\"\nposition \"#qx_coordinate\" 1 2 3\nrotation \"#qx_coordinate\" 40 10 0\n",
         {4, 2, 7}, &aimed, "message info \"Using Specific Center\"\n"},
        {"from the memorized item", "null Memo\nposition Memo -3 0 -4\nselect Memo\nrun QX_cRotate_MemItem\n",
         {0, 0, 0}, &aimed, ""},
        {"along a world axis", "null \"#qx_coordinate\"\nrotation \"#qx_coordinate\" 30 0 0\n", {5, 0, 0}, &world,
         "message info \"Using Specific Center\"\nmessage warning \"World Coord Mode\"\n"},
        {"straight below", "null \"#qx_coordinate\"\n", {0, -2, 0}, &world,
         "message info \"Using Specific Center\"\nmessage warning \"World Coord Mode\"\n"},
        {"at the centre item", "null \"#qx_coordinate\"\nposition \"#qx_coordinate\" 3 0 4\n", {3, 0, 4}, &world,
         "message info \"Using Specific Center\"\nmessage warning \"World Coord Mode\"\n"},
        {"no centre item", "", {3, 0, 4}, &world, "message warning \"World Coord Mode\"\n"},
        {"far out", "null \"#qx_coordinate\"\n", {3e200, 0, 4e200}, &aimed, "message info \"Using Specific Center\"\n"},
        {"farther apart than the largest double",
         "null \"#qx_coordinate\"\nposition \"#qx_coordinate\" -1e308 0 -1e308\n", {1e308, 0, 1e308}, &world,
         "message info \"Using Specific Center\"\nmessage warning \"World Coord Mode\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkedHost h;
        char last[80];
        std::snprintf(last, sizeof last, "%.17g %.17g %.17g", c.last.x, c.last.y, c.last.z);
        h.Run(std::string(c.centre) + "null First\nposition First 9 9 9\nnull Last\nposition Last " + last +
              "\nselect First Last\ntool QX_vMove\n");
        EXPECT_EQ(h.Run("down\n"), c.messages);
        ExpectRows(h.Tool().frame, *c.rows, 1e-15);
        Vec3 transposed[3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) transposed[r][k] = (*c.rows)[k][r];
        ExpectRows(h.Tool().inverseFrame, transposed, 1e-15);
        // The arrows sit at the last item, along the frame.
        const auto& tool = static_cast<MoveToolState&>(h.Tool());
        EXPECT_EQ(tool.slots[0].p.x, c.last.x);
        EXPECT_EQ(tool.slots[0].p.z, c.last.z);
        EXPECT_NEAR(tool.slots[35].p.x, 0.09 * (*c.rows)[2].x, 1e-15);
        EXPECT_NEAR(tool.slots[35].p.z, 0.09 * (*c.rows)[2].z, 1e-15);
    }
    // QX_cMove takes the centre item's own axes instead.
    LinkedHost h;
    h.Run("null \"#qx_coordinate\"\nrotation \"#qx_coordinate\" 90 0 0\nnull Last\nposition Last 3 0 4\n"
          "select Last\ntool QX_cMove\n");
    const Vec3 turned[3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    ExpectRows(h.Tool().frame, turned, 1e-15);
}

bool SameColour(const DrawnShape& shape, ToolColour colour) {
    for (int i = 0; i < 4; ++i)
        if (shape.colour[i] != ToolColours[colour][i]) return false;
    return true;
}

// Where a point of frame geometry is drawn at view scale s about origin.
void ExpectPlaced(const qxhost::Triple& drawn, const Vec3& p, double s, const Vec3& origin) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(drawn[k], origin[k] + s * p[k], 1e-12) << "component " << k;
}

double Distance(const qxhost::Triple& a, const qxhost::Triple& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Before a drag every axis is dim; dragging lights the picked axis, or,
// with constrain, the two the items move along.
struct ColourCase {
    const char* drag;
    bool bright[3];
};
const ColourCase ColourCases[] = {
    {"down\n", {false, false, false}},
    {"down\nadjust 18 by 0 0 0\n", {false, true, false}},
    {"down constrain\nadjust 18 by 0 0 0\n", {true, false, true}},
    {"down\nadjust 51 by 0 0 0\n", {false, false, true}},
    {"down constrain\nadjust 1 by 0 0 0\n", {false, true, true}},
};

void ExpectAxisColours(const std::vector<DrawnShape>& shapes, std::size_t perAxis, std::size_t first,
                       const bool (&bright)[3]) {
    for (int a = 0; a < 3; ++a) {
        const ToolColour expected = static_cast<ToolColour>((bright[a] ? AxisBright0 : AxisDim0) + a);
        for (std::size_t k = 0; k < perAxis; ++k)
            EXPECT_TRUE(SameColour(shapes[first + perAxis * a + k], expected)) << "axis " << a << " shape " << k;
    }
}

// Each arrow: a shaft from the handle origin to the tip, then four
// triangles from the tip to the inner square, side by side around it.
TEST(MoveToolDraw, ArrowsFromTheLastItemInTheirAxisColours) {
    for (const ColourCase& c : ColourCases) {
        SCOPED_TRACE(c.drag);
        LinkedHost h;
        h.Run("null A\nposition A 0 0 0\nnull B\nposition B 1 2 3\nview 1 1 pixel 0.01\nselect A B\ntool QX_cMove\n");
        h.Run(c.drag);
        const std::vector<DrawnShape> shapes = Draw(h);
        const std::size_t first = shapes.size() - 15;  // after the label, if any
        ASSERT_EQ(first, c.bright[0] || c.bright[1] || c.bright[2] ? 1u : 0u);
        ExpectAxisColours(shapes, 5, first, c.bright);
        if (first == 1) {
            EXPECT_TRUE(shapes[0].kind == DrawnShape::Kind::Text && SameColour(shapes[0], LabelWhite));
        }
        const double s = 850 * 0.01;
        for (int a = 0; a < 3; ++a) {
            const DrawnShape& shaft = shapes[first + 5 * a];
            ASSERT_EQ(shaft.kind, DrawnShape::Kind::Line);
            EXPECT_EQ(shaft.points[0], (qxhost::Triple{1, 2, 3}));
            EXPECT_NEAR(shaft.points[1][a], (a == 0 ? 1 : a == 1 ? 2 : 3) + 0.09 * s, 1e-12);
            const int pairs[4][2] = {{0, 1}, {1, 2}, {2, 3}, {0, 3}};
            for (int t = 0; t < 4; ++t) {
                const DrawnShape& face = shapes[first + 5 * a + 1 + t];
                ASSERT_EQ(face.kind, DrawnShape::Kind::Triangle);
                EXPECT_EQ(face.points[0], shaft.points[1]);
                // Two neighbouring corners of the inner square.
                EXPECT_NEAR(Distance(face.points[1], face.points[2]), std::sqrt(2.0) * 0.00375 * s, 1e-12)
                    << "triangle " << t << " of corners " << pairs[t][0] << ", " << pairs[t][1];
                // Those two, in this order.
                SCOPED_TRACE(testing::Message() << "axis " << a << " triangle " << t);
                const Vec3 origin{1, 2, 3};
                ExpectPlaced(face.points[1], AxisHandleGeometry[17 * a + 10 + pairs[t][0]], s, origin);
                ExpectPlaced(face.points[2], AxisHandleGeometry[17 * a + 10 + pairs[t][1]], s, origin);
            }
        }
    }
}

// Each box: a line from the centre to the middle of its outer face, four
// side faces and the outer face, whose corners go round the square (a
// crossed order would fill two triangles of it).
TEST(ScaleToolDraw, BoxesAtTheCentreInTheirAxisColoursWithWholeOuterFaces) {
    for (const ColourCase& c : ColourCases) {
        SCOPED_TRACE(c.drag);
        LinkedHost h;
        h.Run("null \"#qx_coordinate\"\nposition \"#qx_coordinate\" 1 2 3\nrotation \"#qx_coordinate\" 30 20 10\n"
              "null A\nposition A 4 4 4\nview 1 1 pixel 0.01\nselect A\ntool QX_sMove\n");
        h.Run(c.drag);
        const std::vector<DrawnShape> shapes = Draw(h);
        const std::size_t first = shapes.size() - 18;
        ASSERT_EQ(first, c.bright[0] || c.bright[1] || c.bright[2] ? 1u : 0u);
        ExpectAxisColours(shapes, 6, first, c.bright);
        if (first == 1) {
            EXPECT_TRUE(shapes[0].kind == DrawnShape::Kind::Text && SameColour(shapes[0], LabelWhite));
        }
        const double s = 850 * 0.01;
        const double side = std::sqrt(2.0) * 0.00375 * s, diagonal = 2 * 0.00375 * s;
        for (int a = 0; a < 3; ++a) {
            SCOPED_TRACE(a);
            const DrawnShape& shaft = shapes[first + 6 * a];
            ASSERT_EQ(shaft.kind, DrawnShape::Kind::Line);
            EXPECT_EQ(shaft.points[0], (qxhost::Triple{1, 2, 3}));
            EXPECT_NEAR(Distance(shaft.points[0], shaft.points[1]), 0.08199999999999999 * s, 1e-12);
            const DrawnShape& outer = shapes[first + 6 * a + 5];
            ASSERT_EQ(outer.kind, DrawnShape::Kind::Quad);
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(Distance(outer.points[k], outer.points[(k + 1) % 4]), side, 1e-12) << "edge " << k;
                // Each side face shares an outer edge with the outer face.
                const DrawnShape& sideFace = shapes[first + 6 * a + 1 + k];
                ASSERT_EQ(sideFace.kind, DrawnShape::Kind::Quad);
                EXPECT_EQ(sideFace.points[1], outer.points[k]);
                EXPECT_EQ(sideFace.points[2], outer.points[(k + 1) % 4]);
            }
            EXPECT_NEAR(Distance(outer.points[0], outer.points[2]), diagonal, 1e-12);
            EXPECT_NEAR(Distance(outer.points[1], outer.points[3]), diagonal, 1e-12);
            // Side face k: inner corner k, outer corner k, outer corner
            // k + 1, inner corner k + 1; the outer face: outer corners 1-4.
            const PointSlot* slots = static_cast<ScaleToolState&>(h.Tool()).slots;
            const Vec3 centre{1, 2, 3};
            for (int k = 0; k < 4; ++k) {
                SCOPED_TRACE(testing::Message() << "face " << k);
                const int next = (k + 1) % 4;
                const DrawnShape& sideFace = shapes[first + 6 * a + 1 + k];
                ExpectPlaced(sideFace.points[0], slots[17 * a + 10 + k].p, s, centre);
                ExpectPlaced(sideFace.points[1], slots[17 * a + 14 + k].p, s, centre);
                ExpectPlaced(sideFace.points[2], slots[17 * a + 14 + next].p, s, centre);
                ExpectPlaced(sideFace.points[3], slots[17 * a + 10 + next].p, s, centre);
                ExpectPlaced(outer.points[k], slots[17 * a + 14 + k].p, s, centre);
            }
            // The outer face's middle is where the line ends.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR((outer.points[0][k] + outer.points[2][k]) / 2, shaft.points[1][k], 1e-12);
        }
    }
}

// Under every handle-scale variant the draw callback puts each axis where
// the handle callback puts its handles, both scaled at the point they are
// placed about: the arrows' origin, moved by the drag, or the boxes'
// centre. Only the view-distance builds tell the points apart.
TEST(AxisToolHandles, DrawnWhereTheHandlesAreScaledAtTheirOrigin) {
    struct Tool {
        const char* server;
        int perAxis, lineEnd;  // shapes per axis; the handle the line ends at
        Vec3 origin;           // after the drag
    } tools[] = {{"QX_cMove", 5, 1, {1, 4, 3}}, {"QX_sMove", 6, 2, {1, 1, 1}}};
    for (const Tool& t : tools) {
        for (int build : {598, 700, 4095}) {
            for (const auto& [view, perspective] : {std::pair{"view 1 7 position 3 4 12", true},
                                                     std::pair{"view 1 1 pixel 0.02", false}}) {
                SCOPED_TRACE(testing::Message() << t.server << ", build " << build << ", " << view);
                LinkedHost h;
                h.Run("null \"#qx_coordinate\"\nposition \"#qx_coordinate\" 1 1 1\nnull A\nposition A 1 2 3\n"
                      "select A\nbuild " +
                      std::to_string(build) + "\n" + view + "\ntool " + t.server + "\ndown\nadjust 18 by 0 2 0\ndraw 1\n");
                const auto& shapes = h.host.Tool().Recorder().Shapes();
                ASSERT_EQ(shapes.size(), 1 + 3 * static_cast<std::size_t>(t.perAxis));
                h.host.Tool().Event().view = 1;
                for (int a = 0; a < 3; ++a) {
                    const DrawnShape& line = shapes[1 + t.perAxis * a];
                    ExpectPlaced(line.points[0], Vec3{0, 0, 0}, 0, t.origin);
                    double out[3];
                    const int handle = 17 * a + t.lineEnd;
                    ASSERT_EQ(h.host.Tool().Handle(handle, out), handle + 1);
                    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(line.points[1][i], out[i]) << "handle " << handle;
                }
                if (build == 700 && perspective) {
                    // Scaled by the distance from the view to the origin.
                    const Vec3 d{3 - t.origin.x, 4 - t.origin.y, 12 - t.origin.z};
                    const double s = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                    ExpectPlaced(shapes[1].points[1], AxisHandleGeometry[t.lineEnd], s, t.origin);
                }
            }
        }
    }
}

// QX_cMove and QX_vMove share one live flag: with both alive, releasing
// either stops both from drawing, while they still answer and drag. The
// scale tool's flag is its own.
TEST(MoveToolLive, ReleasingEitherMoveToolStopsBothFromDrawing) {
    LinkedHost h;
    h.Run("null A\nposition A 1 0 0\nselect A\nview 1 1 pixel 0.01\n");
    ToolCallbackTable tables[3]{};
    ToolLocal locals[3] = {{nullptr, &tables[0]}, {nullptr, &tables[1]}, {nullptr, &tables[2]}};
    ASSERT_EQ(ActivateMoveTool(1, qxhost::LookupService, &locals[0], nullptr), 0);
    ASSERT_EQ(ActivateVectorMoveTool(1, qxhost::LookupService, &locals[1], nullptr), 0);
    ASSERT_EQ(ActivateScaleTool(1, qxhost::LookupService, &locals[2], nullptr), 0);
    // Drawing goes through the host's own recorder, open for the call.
    qxhost::DrawRecorder& recorder = h.host.Tool().Recorder();
    auto drawn = [&](int i) {
        recorder.Begin(1, {0, 10, 0}, {0, -1, 0});
        tables[i].draw(locals[i].instance, recorder.Access());
        recorder.End();
        return recorder.Counts().lines;
    };
    EXPECT_EQ(MoveToolLive, 1);
    EXPECT_EQ(drawn(0), 3);
    EXPECT_EQ(drawn(1), 3);

    for (int released : {0, 1}) {
        SCOPED_TRACE(released);
        tables[released].release(locals[released].instance);
        EXPECT_EQ(MoveToolLive, 0);
        const int other = 1 - released;
        EXPECT_EQ(drawn(other), 0);
        EXPECT_EQ(tables[other].count(locals[other].instance, nullptr), 52);
        ToolEvent event{{1, 0, 0}, {0, 0}, 0, 1};
        EXPECT_EQ(tables[other].adjust(locals[other].instance, &event, 1), 1);
        EXPECT_EQ(drawn(2), 3);  // the scale tool draws on
        if (released == 0) {
            // A new instance sets the flag again: both draw.
            ASSERT_EQ(ActivateMoveTool(1, qxhost::LookupService, &locals[0], nullptr), 0);
            EXPECT_EQ(drawn(0), 3);
            EXPECT_EQ(drawn(1), 3);
        }
    }
    tables[0].release(locals[0].instance);
    ASSERT_EQ(ActivateVectorMoveTool(1, qxhost::LookupService, &locals[1], nullptr), 0);
    tables[0].release(nullptr);  // only clears the flag
    EXPECT_EQ(MoveToolLive, 0);
    tables[1].release(locals[1].instance);
    tables[2].release(locals[2].instance);
    EXPECT_EQ(ScaleToolLive, 0);
}

}  // namespace
