// Pictures for a person: labels that do not overlap, items at one spot
// named together, a grid whose spacing the legend states, on a plane the
// view can see, a legend naming the tool and the view; views framed to
// show everything (or kept as defined), path keys marked with their
// frames, several views side by side, and pictures of panels.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <regex>
#include <sstream>

#include "qxhost/Host.h"
#include "qxhost/picture/PictureLabels.h"
#include "qxhost/picture/SvgPicture.h"
#include "qxhost/picture/ViewGeometry.h"
#include "qxhost/picture/PanelPicture.h"
#include "qxhost/script/Script.h"
#include "tests/PictureChecks.h"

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

TEST(PictureLabels, FarBoxesToKeepClearAreHarmless) {
    // Boxes far outside (an item at 5e12 m seen as defined) or not numbers
    // at all: the index clamps them, and the labels inside are placed as
    // without them.
    const std::vector<PictureBox> far = {{5e14, -5e14, 4, 4}, {-1e300, 1e300, 1e300, 4}, {NAN, NAN, 4, 4}};
    std::vector<PlacedLabel> labels = PlaceLabels({{100, 100, "A"}, {300, 300, "B"}}, far, PictureWidth, PictureHeight);
    std::vector<PlacedLabel> plain = PlaceLabels({{100, 100, "A"}, {300, 300, "B"}}, {}, PictureWidth, PictureHeight);
    ASSERT_EQ(labels.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(labels[i].box.x, plain[i].box.x);
        EXPECT_EQ(labels[i].box.y, plain[i].box.y);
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
        request.views = {c.view};
        request.toolName = c.tool;
        std::string svg = Render(c.script, request);
        EXPECT_NE(svg.find(std::string(">") + c.title + "</text>"), std::string::npos) << svg;
        EXPECT_NE(svg.find(c.grid), std::string::npos) << svg;
    }
}

TEST(Picture, ItemsHaveATriadAndALineToTheirParent) {
    PictureRequest request;
    request.views = {1};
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

// The white dots of the items, in order.
std::vector<std::pair<double, double>> ItemDots(const std::string& svg) {
    std::vector<std::pair<double, double>> dots;
    const std::regex dot(R"re(<circle cx="([-0-9.]+)" cy="([-0-9.]+)" r="2.5" fill="rgb\(240,240,240\)")re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), dot); it != std::sregex_iterator(); ++it)
        dots.emplace_back(std::stod((*it)[1].str()), std::stod((*it)[2].str()));
    return dots;
}

TEST(PictureChecks, FindTextsOverAnEdgeAndDotsOutOfView) {
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"480\">\n"
        "<rect x=\"4\" y=\"4\" width=\"100\" height=\"40\" rx=\"3\" fill=\"rgb(30,30,34)\"/>\n"
        "<circle cx=\"20\" cy=\"20\" r=\"2.5\"/>\n<circle cx=\"700\" cy=\"20\" r=\"2.5\"/>\n"
        "<text x=\"600\" y=\"100\" font-size=\"12\">(+0.683013)</text>\n"
        "<text x=\"10\" y=\"100\" font-size=\"12\">fits</text>\n</svg>\n";
    EXPECT_EQ(picture_checks::Faults(svg).size(), 3u);
    EXPECT_EQ(picture_checks::Faults(svg, false).size(), 1u);
}

// Scenes whose items the views as defined do not show: every item is in
// the framed picture, off its legend, with every text inside.
TEST(PictureFraming, ShowsEveryItemOffTheLegend) {
    struct Case {
        const char* name;
        const char* script;
        int view;
        std::size_t items;
    };
    const Case cases[] = {
        {"spread wide", "null A\nposition A 40 0 0\nnull B\nposition B -3 0 25\nnull C\n", 1, 3},
        {"off to one side", "null A\nposition A 9 0 9\nnull B\nposition B 9.5 0 9\n", 1, 2},
        {"far but finite", "null Near\nnull Far\nposition Far 5e12 0 0\n", 1, 2},
        {"far alone", "null Far\nposition Far 5e12 1 -3e12\n", 2, 1},
        {"opposite extremes", "null A\nposition A 1e300 0 0\nnull B\nposition B -1e300 0 0\n", 1, 2},
        {"under the legend", "null A\nposition A -3 0 2.2\nnull B\n", 1, 2},
        {"perspective, behind the eye", "view 0 7 position 0 1 -5\nnull A\nnull B\nposition B 0 0 -20\n", 0, 2},
        {"perspective, far", "null A\nnull B\nposition B 5e12 0 0\n", 0, 2},
        {"path far out", "null A\nkey A position.x 0 0\nkey A position.x 2 60\n", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureRequest request;
        request.views = {c.view};
        request.paths = true;
        request.pathFirst = 0;
        request.pathLast = 60;
        const std::string svg = Render(c.script, request);
        EXPECT_EQ(ItemDots(svg).size(), c.items) << svg;
        for (const std::string& fault : picture_checks::Faults(svg)) ADD_FAILURE() << fault;
    }
}

TEST(PictureFraming, KeepDrawsTheViewAsDefined) {
    // A at (1, 0, 0) lands at (420, 240) in the default top view; B, far
    // out, makes the framed picture zoom out.
    const char* script = "null A\nposition A 1 0 0\nnull B\nposition B 60 0 0\nnull Far\nposition Far 5e12 0 0\n";
    PictureRequest request;
    request.views = {1};
    request.keep = true;
    const std::string kept = Render(script, request);
    ASSERT_FALSE(ItemDots(kept).empty());
    EXPECT_EQ(ItemDots(kept)[0], std::make_pair(420.0, 240.0));
    EXPECT_NE(kept.find("grid 0.5 m"), std::string::npos);
    for (const std::string& fault : picture_checks::Faults(kept, false)) ADD_FAILURE() << fault;
    // No coordinate far out reaches the file.
    const std::regex number("-?[0-9]+\\.[0-9]+");
    for (auto it = std::sregex_iterator(kept.begin(), kept.end(), number); it != std::sregex_iterator(); ++it)
        EXPECT_LT(std::fabs(std::stod(it->str())), 1e5) << it->str();
    request.keep = false;
    const std::string framed = Render(script, request);
    EXPECT_EQ(ItemDots(framed).size(), 3u);
    EXPECT_EQ(framed.find("grid 0.5 m"), std::string::npos);
}

TEST(PictureFraming, KeepsTheDirectionAndTheGridFollowsTheScale) {
    // Orthographic: the items 80 m apart need about 0.14 m a pixel: the
    // grid goes to 10 m. Perspective: the eye moves back along its line of
    // sight, so the aim point (the origin) stays in the middle.
    PictureRequest top;
    top.views = {1};
    const std::string wide = Render("null A\nposition A -40 0 0\nnull B\nposition B 40 0 0\n", top);
    EXPECT_NE(wide.find("grid 10 m (ground)"), std::string::npos) << wide;
    PictureRequest perspective;
    perspective.views = {0};
    const std::string back = Render("view 0 7 position 3 2 -5\nnull O\nnull Far\nposition Far 30 0 20\n", perspective);
    const auto dots = ItemDots(back);
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_NEAR(dots[0].first, PictureWidth / 2.0, 0.01);
    EXPECT_NEAR(dots[0].second, PictureHeight / 2.0, 0.01);
}

TEST(PicturePaths, MarkEachKeyWithItsFrame) {
    // Keys at frames 0, 30 and 60 on X, one more on Z at 45; the item is at
    // rest between 60 and 90, where its keys share a spot and a label.
    PictureRequest request;
    request.views = {1};
    request.paths = true;
    request.pathFirst = 0;
    request.pathLast = 90;
    const std::string svg = Render(
        "null Cart\nkey Cart position.x 0 0\nkey Cart position.x 1 1\nkey Cart position.x 2 2\n"
        "key Cart position.z 1.5 1\nkey Cart position.x 3 2\nkey Cart position.z 3 1\n",
        request);
    const std::regex keyDot(R"re(<circle [^>]*fill="rgb\(230,200,80\)")re");
    EXPECT_EQ(std::distance(std::sregex_iterator(svg.begin(), svg.end(), keyDot), std::sregex_iterator()), 5);
    for (const char* label : {">0</text>", ">30</text>", ">45</text>", ">60, 90</text>"})
        EXPECT_NE(svg.find(label), std::string::npos) << label << "\n" << svg;
    EXPECT_NE(svg.find("paths frames 0 to 90, keys by frame"), std::string::npos);
    for (const std::string& fault : picture_checks::Faults(svg)) ADD_FAILURE() << fault;
}

TEST(PictureViews, SideBySideEachFramedWithALegendLine) {
    PictureRequest request;
    request.views = {1, 2};
    const std::string svg = Render("null Low\nnull High\nposition High 0 30 0\n", request);
    EXPECT_NE(svg.find("width=\"1280\" height=\"480\""), std::string::npos);
    EXPECT_NE(svg.find("<svg x=\"640\" y=\"0\" width=\"640\" height=\"480\">"), std::string::npos);
    // From the top the two are at one spot; the front view shows them 30 m apart.
    EXPECT_NE(svg.find(">view 1 top, grid 0.5 m (ground)</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">view 2 front, grid 5 m (XY plane)</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">Low, High</text>"), std::string::npos);
    EXPECT_EQ(ItemDots(svg).size(), 4u);
    for (const std::string& fault : picture_checks::Faults(svg)) ADD_FAILURE() << fault;
}

TEST(PictureTexts, AToolTextAtTheEdgeMovesInWithALeader) {
    DrawnShape text;
    text.kind = DrawnShape::Kind::Text;
    text.points[0] = {3.1, 0, 2.3};  // (630, 10): the right edge, and the legend's height
    text.text = "(+0.683013)(+0.000000)(+1.183013)";
    std::vector<DrawnShape> shapes{text};
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep" : "framed");
        PictureRequest request;
        request.views = {1};
        request.shapes = &shapes;
        request.keep = keep;
        const std::string svg = Render("null A\n", request);
        EXPECT_NE(svg.find(">(+0.683013)(+0.000000)(+1.183013)</text>"), std::string::npos);
        EXPECT_NE(svg.find("stroke=\"rgb(210,210,210)\""), std::string::npos) << "no leader line";
        for (const std::string& fault : picture_checks::Faults(svg, !keep)) ADD_FAILURE() << fault;
    }
}

std::unique_ptr<ControlState> MakeControl(Panel& panel, const char* kind, ControlValueKind value, const char* label,
                                          int x, int y, ControlDescription description) {
    auto c = std::make_unique<ControlState>();
    c->panel = &panel;
    c->kindName = kind;
    c->valueKind = value;
    c->label = label;
    c->x = x;
    c->y = y;
    c->description = description;
    return c;
}

TEST(PanelPicture, ShowsTheTitleTheControlsAndTheirValuesAsGiven) {
    Panel panel;
    panel.title = "RotatePos";
    panel.width = 240;
    panel.height = 140;
    panel.controls.push_back(MakeControl(panel, "ButtonControl", ControlValueKind::None, "Key", 231, 0, {19, 34, nullptr, 0}));
    auto start = MakeControl(panel, "EditControl", ControlValueKind::Text, "Frame", 5, 0, {1, 9, nullptr, 0});
    start->text = "12";
    panel.controls.push_back(std::move(start));
    auto pitch = MakeControl(panel, "FloatControl", ControlValueKind::Number, "P\x03(g:1)", 5, 47, {3, 0, nullptr, 0});
    pitch->number = -22.5;
    panel.controls.push_back(std::move(pitch));
    auto mode = MakeControl(panel, "ChoiceControl", ControlValueKind::Integer, "padKey", 186, 47, {9, 0, nullptr, 1});
    mode->items = {"No", "All", "StEd"};
    mode->integer = 2;
    panel.controls.push_back(std::move(mode));
    auto check = MakeControl(panel, "BoolControl", ControlValueKind::Integer, "use (A)xisLock", 37, 20, {8, 0, nullptr, 0});
    check->integer = 1;
    panel.controls.push_back(std::move(check));
    const std::string svg = RenderPanelPicture(panel);
    for (const char* text : {">RotatePos</text>", ">Frame</text>", ">12</text>", ">P(g:1)</text>", ">-22.5</text>",
                             ">padKey</text>", ">StEd</text>", ">use (A)xisLock</text>", ">OK</text>", ">Cancel</text>"})
        EXPECT_NE(svg.find(text), std::string::npos) << text << "\n" << svg;
    // The Key button reaches x 269 (265 and the inset), past the width the
    // panel was given: the panel's area grows to hold it with the inset
    // beside it, the height stays as given.
    EXPECT_NE(svg.find("<rect x=\"0.00\" y=\"0.00\" width=\"273.00\" height=\"140.00\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<rect x=\"235.00\" y=\"4.00\" width=\"34.00\" height=\"18.00\""), std::string::npos) << svg;
    std::smatch box;
    ASSERT_TRUE(std::regex_search(svg, box, std::regex(R"re(viewBox="(-?[0-9.]+) (-?[0-9.]+) ([0-9.]+) ([0-9.]+)")re")));
    EXPECT_GE(std::stod(box[1].str()) + std::stod(box[3].str()), 269);
    // The chosen item (StEd, the third) is lit; a ticked box has its tick.
    EXPECT_NE(svg.find("fill=\"rgb(168,138,64)\""), std::string::npos);
    EXPECT_NE(svg.find("<path d="), std::string::npos);
    for (const std::string& fault : picture_checks::Faults(svg)) ADD_FAILURE() << fault;
}

// A panel whose controls reach past the size the module gave it grows to
// hold them, across and down; one that holds them keeps its size.
TEST(PanelPicture, TheAreaHoldsEveryControl) {
    struct Case {
        int width, height;
        const char* kind;
        int x, y, controlWidth;
        double areaWidth, areaHeight;
    };
    const Case cases[] = {
        {240, 140, "ButtonControl", 231, 0, 34, 273, 140},  // RotatePos's Key
        {150, 100, "ButtonControl", 149, 27, 26, 183, 100},  // TargetingPos's eID
        {150, 40, "ChoiceControl", 10, 20, 0, 150, 76},      // three stacked items below
        {150, 100, "ButtonControl", 10, 10, 30, 150, 100},   // inside
    };
    const std::regex rect(R"re(<rect x="([-0-9.]+)" y="([-0-9.]+)" width="([0-9.]+)" height="([0-9.]+)")re");
    for (const Case& c : cases) {
        Panel panel;
        panel.title = "P";
        panel.width = c.width;
        panel.height = c.height;
        auto control = MakeControl(panel, c.kind, ControlValueKind::Integer, "", c.x, c.y, {19, c.controlWidth, nullptr, 1});
        control->items = {"No", "All", "StEd"};
        panel.controls.push_back(std::move(control));
        const std::string svg = RenderPanelPicture(panel);
        std::ostringstream area;
        area << "<rect x=\"0.00\" y=\"0.00\" width=\"" << std::fixed << std::setprecision(2) << c.areaWidth
             << "\" height=\"" << c.areaHeight << "\"";
        EXPECT_NE(svg.find(area.str()), std::string::npos) << c.kind << " at " << c.x << "," << c.y << "\n" << svg;
        // Every box drawn in the area lies inside it.
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator(); ++it) {
            const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
            if (y < 0 || y >= c.areaHeight || x < 0) continue;  // the title, the footer, the background
            EXPECT_LE(x + std::stod((*it)[3]), c.areaWidth) << (*it)[0];
            EXPECT_LE(y + std::stod((*it)[4]), c.areaHeight) << (*it)[0];
        }
    }
}

// A field shows its value whole where it fits (a six-digit value does), and
// a value cut to fit says so: a cut number must not read as another.
TEST(PanelPicture, FieldValuesAreWholeOrMarkedAsCut) {
    struct Case {
        double value;
        const char* shown;
    };
    const Case cases[] = {
        {-0.683013, ">-0.683013</text>"},
        {0.0683013, ">0.0683013</text>"},
        {-1.18301, ">-1.18301</text>"},
        {1.2345678e17, ">1.23457...</text>"},
    };
    for (const Case& c : cases) {
        Panel panel;
        panel.title = "TargetingPos";
        panel.width = 150;
        panel.height = 100;
        auto x = MakeControl(panel, "FloatControl", ControlValueKind::Number, "X", 4, 0, {4, 0, nullptr, 0});
        x->number = c.value;
        panel.controls.push_back(std::move(x));
        const std::string svg = RenderPanelPicture(panel);
        EXPECT_NE(svg.find(c.shown), std::string::npos) << c.shown << "\n" << svg;
        for (const std::string& fault : picture_checks::Faults(svg)) ADD_FAILURE() << fault;
    }
}

}  // namespace
}  // namespace qxhost
