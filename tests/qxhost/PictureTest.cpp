// Pictures for a person: labels that do not overlap, items at one spot
// named together, a grid whose spacing the legend states, on a plane the
// view can see, and a legend naming the tool and the view.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "qxhost/Host.h"
#include "qxhost/picture/PictureLabels.h"
#include "qxhost/picture/SvgPicture.h"
#include "qxhost/picture/ViewGeometry.h"
#include "qxhost/script/Script.h"

namespace qxhost {
namespace {

TEST(PictureLabels, CrowdedLabelsOverlapNothing) {
    // A ring of 40 items in 120 pixels, five items on one spot, one item
    // outside the picture, and a legend box to keep clear.
    std::vector<LabelAnchor> anchors;
    for (int i = 0; i < 40; ++i) {
        double a = i * 2 * 3.14159265358979 / 40;
        anchors.push_back({320 + 60 * std::cos(a), 240 + 60 * std::sin(a), "Item" + std::to_string(i)});
    }
    for (int i = 0; i < 5; ++i) anchors.push_back({100 + 0.5 * i, 400, "Stack" + std::to_string(i)});
    anchors.push_back({700, 100, "Outside"});
    const PictureBox legend{4, 4, 200, 60};
    std::vector<PlacedLabel> labels = PlaceLabels(anchors, {legend}, PictureWidth, PictureHeight);

    ASSERT_EQ(labels.size(), 41u);
    EXPECT_EQ(labels.back().text, "Stack0, Stack1, Stack2, Stack3, Stack4");
    for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i].text);
        const PictureBox& box = labels[i].box;
        EXPECT_GE(box.x, 0);
        EXPECT_GE(box.y, 0);
        EXPECT_LE(box.x + box.width, PictureWidth);
        EXPECT_LE(box.y + box.height, PictureHeight);
        EXPECT_GE(box.width, TextWidth(labels[i].text, LabelFontSize));
        EXPECT_FALSE(box.Overlaps(legend));
        for (std::size_t j = 0; j < labels.size(); ++j) {
            EXPECT_TRUE(i == j || !box.Overlaps(labels[j].box)) << "overlaps " << labels[j].text;
            const PictureBox dot{labels[j].anchorX - 2.5, labels[j].anchorY - 2.5, 5, 5};
            EXPECT_FALSE(box.Overlaps(dot)) << "covers the dot of " << labels[j].text;
        }
    }
}

TEST(PictureLabels, OneSpotListsItsItems) {
    struct Case {
        int items;
        const char* text;
    };
    const Case cases[] = {
        {1, "N0"},
        {2, "N0, N1"},
        {6, "N0, N1, N2, N3, N4, N5"},
        {9, "N0, N1, N2, N3, N4 and 4 more"},
    };
    for (const Case& c : cases) {
        std::vector<LabelAnchor> anchors;
        for (int i = 0; i < c.items; ++i) anchors.push_back({50 + i * 0.1, 50, "N" + std::to_string(i)});
        std::vector<PlacedLabel> labels = PlaceLabels(anchors, {}, PictureWidth, PictureHeight);
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0].text, c.text);
        EXPECT_FALSE(labels[0].leader);
    }
    // Spots just apart get labels of their own.
    std::vector<PlacedLabel> apart =
        PlaceLabels({{50, 50, "A"}, {50 + 2 * SameSpotPixels, 50, "B"}}, {}, PictureWidth, PictureHeight);
    EXPECT_EQ(apart.size(), 2u);
}

TEST(Picture, GridSpacingIsOneTwoOrFiveTimesAPowerOfTen) {
    const double cases[][2] = {
        {0.01, 0.5},     // the default orthographic views: lines 50 pixels apart
        {0.02, 1},       // the default perspective view at its aim point
        {0.025, 1},      // exactly 40 pixels
        {0.0286, 2},
        {0.001, 0.05},
        {3, 200},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(GridSpacing(c[0]), c[1]) << c[0];
}

std::string Render(const char* script, const PictureRequest& request) {
    std::ostringstream out;
    EventLog log(&out);
    Host host(log);
    std::vector<Statement> statements;
    std::string error;
    EXPECT_TRUE(ParseScript("t.qxs", script, &statements, &error)) << error;
    EXPECT_EQ(host.Run(statements, &error), ExitStatus::Success) << error;
    return RenderPicture(host.GetScene(), request);
}

TEST(Picture, LegendNamesTheToolTheViewAndTheGrid) {
    struct Case {
        const char* script;
        int view;
        const char* tool;
        const char* title;
        const char* grid;
    };
    const Case cases[] = {
        {"", 1, "QX_cRotate", "tool QX_cRotate, view 1 top", "grid 0.5 m (ground)"},
        {"", 2, "", "scene, view 2 front", "grid 0.5 m (XY plane)"},
        {"", 3, "", "scene, view 3 right", "grid 0.5 m (YZ plane)"},
        // The default perspective eye is level with the ground: the grid
        // stands up facing it.
        {"", 0, "", "scene, view 0 perspective", "grid 1 m (XY plane)"},
        {"view 0 7 position 0 6 -8\n", 0, "", "scene, view 0 perspective", "grid 1 m (ground)"},
        {"view 4 12 position 0 5 -5\n", 4, "", "scene, view 4 type 12", "grid 1 m (ground)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        PictureRequest request;
        request.viewNumber = c.view;
        request.toolName = c.tool;
        std::string svg = Render(c.script, request);
        EXPECT_NE(svg.find(std::string(">") + c.title + "</text>"), std::string::npos) << svg;
        EXPECT_NE(svg.find(c.grid), std::string::npos) << svg;
    }
}

TEST(Picture, ItemsHaveATriadAndALineToTheirParent) {
    PictureRequest request;
    request.viewNumber = 1;
    // Top view, 0.01 m pixels: Root at (0, 0, 0) lands at (320, 240), Arm at
    // (1, 0, 0) at (420, 240); the triad is 18 pixels long.
    std::string svg = Render("null Root\nnull Arm parent Root\nposition Arm 1 0 0\n", request);
    EXPECT_NE(svg.find("<line x1=\"420.00\" y1=\"240.00\" x2=\"320.00\" y2=\"240.00\" stroke=\"rgb(160,160,170)\""),
              std::string::npos)
        << svg;
    for (const char* axis : {"x2=\"438.00\" y2=\"240.00\" stroke=\"rgb(235,90,90)\"",    // X to the right
                             "x2=\"420.00\" y2=\"222.00\" stroke=\"rgb(100,150,245)\""})  // Z up the picture
        EXPECT_NE(svg.find(std::string("<line x1=\"420.00\" y1=\"240.00\" ") + axis), std::string::npos) << axis;
    EXPECT_NE(svg.find(">Arm</text>"), std::string::npos);
    EXPECT_NE(svg.find(">Root</text>"), std::string::npos);
}

}  // namespace
}  // namespace qxhost
