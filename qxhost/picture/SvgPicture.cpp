#include "qxhost/picture/SvgPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <unordered_map>

#include "qxhost/io/AtomicFile.h"
#include "qxhost/picture/PictureLabels.h"
#include "qxhost/picture/ViewGeometry.h"
#include "qxhost/world/WorldPlacement.h"

namespace qxhost {

namespace {

// Path sampling: one point a frame, but never more than this many.
constexpr int MaxPathPoints = 4096;
// Grid lines at least this many pixels apart at the aim point, and no grid
// when that would take more lines than this on either side.
constexpr double GridPixels = 40;
constexpr double MaxGridLines = 200;
// Length of an item's axes on the picture.
constexpr double TriadPixels = 18;
constexpr double ToolTextSize = 12;
constexpr double LegendFontSize = 11;

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else if (u < 0x20 || u > 0x7E) out += "?";
        else out += c;
    }
    return out;
}

std::string Colour(const std::array<float, 4>& rgba) {
    auto channel = [](float v) {
        double c = std::isfinite(v) ? std::fmin(1.0, std::fmax(0.0, v)) : 0.0;
        return static_cast<int>(std::lround(c * 255));
    };
    char text[64];
    std::snprintf(text, sizeof text, "rgb(%d,%d,%d)", channel(rgba[0]), channel(rgba[1]), channel(rgba[2]));
    return text;
}

double Opacity(float a) { return std::isfinite(a) ? std::fmin(1.0, std::fmax(0.0, a)) : 1.0; }

// Clips the segment to the part in front of a perspective eye; false when
// nothing of it is.
bool ClipSegment(const ViewFrame& frame, Triple& a, Triple& b) {
    if (!frame.perspective) return true;
    const double nearDepth = 1e-2;
    double da = DepthOf(frame, a.data()), db = DepthOf(frame, b.data());
    if (da < nearDepth && db < nearDepth) return false;
    if (da < nearDepth || db < nearDepth) {
        double t = (nearDepth - da) / (db - da);
        Triple c{a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
        (da < nearDepth ? a : b) = c;
    }
    return true;
}

void Segment(std::ostringstream& svg, const ViewFrame& frame, Triple a, Triple b, const std::string& style) {
    double x1, y1, x2, y2;
    if (!ClipSegment(frame, a, b) || !ProjectPoint(frame, a.data(), &x1, &y1) ||
        !ProjectPoint(frame, b.data(), &x2, &y2))
        return;
    svg << "<line x1=\"" << Number(x1) << "\" y1=\"" << Number(y1) << "\" x2=\"" << Number(x2) << "\" y2=\""
        << Number(y2) << "\" " << style << "/>\n";
}

void Shape(std::ostringstream& svg, const ViewFrame& frame, const DrawnShape& s) {
    const std::string colour = Colour(s.colour);
    const std::string opacity = Number(Opacity(s.colour[3]));
    const std::string dash = s.pattern == 1 ? " stroke-dasharray=\"6,4\"" : "";
    switch (s.kind) {
        case DrawnShape::Kind::Line:
            Segment(svg, frame, s.points[0], s.points[1],
                    "stroke=\"" + colour + "\" stroke-opacity=\"" + opacity + "\" stroke-width=\"1.5\"" + dash);
            return;
        case DrawnShape::Kind::Triangle:
        case DrawnShape::Kind::Quad: {
            int n = s.kind == DrawnShape::Kind::Triangle ? 3 : 4;
            std::string points;
            for (int i = 0; i < n; ++i) {
                double x, y;
                if (!ProjectPoint(frame, s.points[static_cast<std::size_t>(i)].data(), &x, &y)) return;
                points += (i ? " " : "") + Number(x) + "," + Number(y);
            }
            svg << "<polygon points=\"" << points << "\" fill=\"" << colour << "\" fill-opacity=\"" << opacity
                << "\"" << (s.pattern == 1 ? " stroke=\"" + colour + "\"" + dash : "") << "/>\n";
            return;
        }
        case DrawnShape::Kind::Text: {
            double x, y;
            if (!ProjectPoint(frame, s.points[0].data(), &x, &y)) return;
            svg << "<text x=\"" << Number(x) << "\" y=\"" << Number(y) << "\" fill=\"" << colour
                << "\" fill-opacity=\"" << opacity << "\" font-size=\"" << ToolTextSize << "\">" << Escape(s.text)
                << "</text>\n";
            return;
        }
    }
}

const char* ViewName(int type) {
    static const char* const names[] = {"none",  "top",         "bottom", "back",   "front",    "right",
                                        "left",  "perspective", "light",  "camera", "schematic"};
    return type >= 0 && type <= 10 ? names[type] : nullptr;
}

// Axis colours of the item triads and the grid's axis lines: X red, Y green,
// Z blue.
const char* const AxisColour[3] = {"rgb(235,90,90)", "rgb(90,205,90)", "rgb(100,150,245)"};
const char* const GridAxisColour[3] = {"rgb(150,75,75)", "rgb(75,140,75)", "rgb(80,100,170)"};

// The grid's plane: the ground (y = 0) unless the view sees it nearly edge
// on, then the world plane through the origin that faces the view most.
int GridNormal(const ViewFrame& frame) {
    int normal = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(frame.forward[static_cast<std::size_t>(a)]) >
            std::fabs(frame.forward[static_cast<std::size_t>(normal)]))
            normal = a;
    if (!frame.perspective) return normal;
    // Edge on: the eye lies within a few degrees of the ground as seen from
    // the aim point.
    Triple d{frame.aim[0] - frame.eye[0], frame.aim[1] - frame.eye[1], frame.aim[2] - frame.eye[2]};
    double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    double sine = length > 0 ? std::fabs(frame.eye[1]) / length : 0;
    if (sine > 0.1 || std::fabs(frame.forward[1]) > 0.1) return 1;
    return std::fabs(frame.forward[0]) > std::fabs(frame.forward[2]) ? 0 : 2;
}

const char* PlaneName(int normal) { return normal == 1 ? "ground" : normal == 2 ? "XY plane" : "YZ plane"; }

std::string Metres(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g m", v);
    return text;
}

struct GridLines {
    double spacing = 1;
    int normal = 1;
};

// Lines of the grid plane a spacing apart around the aim point, the lines
// through the origin in the colour of their axis.
GridLines Grid(std::ostringstream& svg, const View& view, const ViewFrame& frame) {
    GridLines grid;
    grid.normal = GridNormal(frame);
    const std::size_t n = static_cast<std::size_t>(grid.normal), u = (n + 1) % 3, v = (n + 2) % 3;
    double metresPerPixel = PixelLength(view, 1, frame.aim.data());
    if (!(metresPerPixel > 0) || !std::isfinite(metresPerPixel)) return grid;
    grid.spacing = GridSpacing(metresPerPixel);
    // Orthographic: the visible part; perspective: a square around the aim
    // point a few view distances wide.
    double half = frame.perspective ? std::fmax(12 * grid.spacing, 1.5 * PictureWidth * metresPerPixel)
                                    : PictureWidth / 2.0 * metresPerPixel;
    const double lines = std::ceil(half / grid.spacing);
    if (lines > MaxGridLines) return grid;
    const double cu = std::round(frame.aim[u] / grid.spacing) * grid.spacing;
    const double cv = std::round(frame.aim[v] / grid.spacing) * grid.spacing;
    const double extent = lines * grid.spacing;
    auto line = [&](std::size_t along, std::size_t across, double at, double centre) {
        Triple a{}, b{};
        a[across] = b[across] = at;
        a[along] = centre - extent;
        b[along] = centre + extent;
        bool axis = std::fabs(at) < grid.spacing * 1e-6;
        Segment(svg, frame, a, b,
                axis ? std::string("stroke=\"") + GridAxisColour[along] + "\" stroke-width=\"1\""
                     : "stroke=\"rgb(72,72,80)\" stroke-width=\"0.75\"");
    };
    for (double k = -lines; k <= lines; ++k) {
        line(u, v, cv + k * grid.spacing, cu);
        line(v, u, cu + k * grid.spacing, cv);
    }
    return grid;
}

void Legend(std::ostringstream& svg, const PictureRequest& request, const View& view, const GridLines& grid,
            PictureBox* box) {
    std::vector<std::string> lines;
    std::string title = request.toolName.empty() ? "scene" : "tool " + request.toolName;
    const char* name = ViewName(view.type);
    title += ", view " + std::to_string(request.viewNumber) + " " +
             (name ? std::string(name) : "type " + std::to_string(view.type));
    lines.push_back(title);
    lines.push_back("grid " + Metres(grid.spacing) + " (" + PlaneName(grid.normal) + ")");
    if (request.paths) {
        char text[96];
        std::snprintf(text, sizeof text, "paths frames %g to %g", request.pathFirst, request.pathLast);
        lines.push_back(text);
    }
    double width = 0;
    for (const std::string& line : lines) width = std::fmax(width, TextWidth(line, LegendFontSize));
    const double keyWidth = 150;  // "axes X Y Z  parent ---"
    width = std::fmax(width, keyWidth) + 12;
    const double lineHeight = LegendFontSize + 4;
    const double height = lineHeight * static_cast<double>(lines.size() + 1) + 8;
    *box = PictureBox{4, 4, width, height};
    svg << "<rect x=\"4\" y=\"4\" width=\"" << Number(width) << "\" height=\"" << Number(height)
        << "\" rx=\"3\" fill=\"rgb(30,30,34)\" fill-opacity=\"0.85\" stroke=\"rgb(90,90,96)\" stroke-width=\"0.75\"/>\n";
    double y = 4 + lineHeight;
    for (const std::string& line : lines) {
        svg << "<text x=\"10\" y=\"" << Number(y) << "\" fill=\"rgb(220,220,220)\" font-size=\"" << LegendFontSize
            << "\">" << Escape(line) << "</text>\n";
        y += lineHeight;
    }
    // Key: the triad's axis colours, the parent line.
    svg << "<text x=\"10\" y=\"" << Number(y) << "\" fill=\"rgb(220,220,220)\" font-size=\"" << LegendFontSize
        << "\">axes</text>\n";
    static const char* const names[3] = {"X", "Y", "Z"};
    for (int a = 0; a < 3; ++a)
        svg << "<text x=\"" << 45 + 16 * a << "\" y=\"" << Number(y) << "\" fill=\"" << AxisColour[a]
            << "\" font-size=\"" << LegendFontSize << "\" font-weight=\"bold\">" << names[a] << "</text>\n";
    svg << "<line x1=\"100\" y1=\"" << Number(y - 4) << "\" x2=\"116\" y2=\"" << Number(y - 4)
        << "\" stroke=\"rgb(160,160,170)\" stroke-width=\"0.75\"/>\n";
    svg << "<text x=\"120\" y=\"" << Number(y) << "\" fill=\"rgb(220,220,220)\" font-size=\"" << LegendFontSize
        << "\">parent</text>\n";
}

}  // namespace

double GridSpacing(double metresPerPixel) {
    // The smallest of 1, 2, 5 times a power of ten that puts the lines at
    // least GridPixels apart.
    double want = GridPixels * metresPerPixel;
    double power = std::pow(10.0, std::floor(std::log10(want)));
    for (double step : {1.0, 2.0, 5.0, 10.0})
        if (step * power >= want * (1 - 1e-9)) return step * power;
    return 10 * power;
}

std::string RenderPicture(const Scene& scene, const PictureRequest& request) {
    View view;
    if (request.viewNumber >= 0 && static_cast<std::size_t>(request.viewNumber) < scene.views.size())
        view = scene.views[static_cast<std::size_t>(request.viewNumber)];
    ViewFrame frame = FrameOfView(view);
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << PictureWidth << "\" height=\"" << PictureHeight
        << "\" viewBox=\"0 0 " << PictureWidth << " " << PictureHeight << "\" font-family=\"sans-serif\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"rgb(48,48,52)\"/>\n";
    GridLines grid = Grid(svg, view, frame);
    // World axes through the origin, one metre long.
    const Triple origin{0, 0, 0};
    Segment(svg, frame, origin, {1, 0, 0}, "stroke=\"rgb(190,70,70)\" stroke-width=\"1.5\"");
    Segment(svg, frame, origin, {0, 1, 0}, "stroke=\"rgb(70,180,70)\" stroke-width=\"1.5\"");
    Segment(svg, frame, origin, {0, 0, 1}, "stroke=\"rgb(80,110,200)\" stroke-width=\"1.5\"");
    std::vector<const Item*> items = scene.ItemsInOrder();
    if (request.paths && scene.framesPerSecond > 0 && std::isfinite(request.pathFirst) &&
        std::isfinite(request.pathLast)) {
        double first = request.pathFirst, last = request.pathLast;
        double step = std::fmax(1.0, (last - first) / MaxPathPoints);
        for (const Item* item : items) {
            Triple previous{};
            bool have = false;
            for (double f = first; f <= last + 1e-9; f += step) {
                Triple p = WorldPosition(scene, *item, f / scene.framesPerSecond);
                if (have) Segment(svg, frame, previous, p, "stroke=\"rgb(230,200,80)\" stroke-width=\"1\"");
                previous = p;
                have = true;
            }
        }
    }
    // Items: a thin line to the parent, the axes as a small triad, a dot.
    std::unordered_map<SceneItemId, Triple> placed;
    placed.reserve(items.size());
    for (const Item* item : items) placed.emplace(item->Id(), WorldPosition(scene, *item, scene.currentTime));
    for (const Item* item : items) {
        auto parent = item->Parent() ? placed.find(item->Parent()) : placed.end();
        if (parent != placed.end())
            Segment(svg, frame, placed[item->Id()], parent->second,
                    "stroke=\"rgb(160,160,170)\" stroke-width=\"0.75\" stroke-opacity=\"0.8\"");
    }
    std::vector<LabelAnchor> anchors;
    anchors.reserve(items.size());
    std::vector<PictureBox> triads;
    for (const Item* item : items) {
        const Triple& p = placed[item->Id()];
        double x, y;
        if (!ProjectPoint(frame, p.data(), &x, &y)) continue;
        AxisRows rows = WorldRotation(scene, *item, scene.currentTime);
        double length = PixelLength(view, TriadPixels, p.data());
        if (std::isfinite(length) && length > 0)
            for (std::size_t a = 0; a < 3; ++a) {
                Triple tip{p[0] + length * rows[3 * a], p[1] + length * rows[3 * a + 1], p[2] + length * rows[3 * a + 2]};
                Segment(svg, frame, p, tip, std::string("stroke=\"") + AxisColour[a] + "\" stroke-width=\"1.25\"");
                // Labels keep off the axes: a few small boxes along each.
                double tx, ty;
                if (!ProjectPoint(frame, tip.data(), &tx, &ty)) continue;
                for (double t : {0.4, 0.7, 1.0})
                    triads.push_back(PictureBox{x + t * (tx - x) - 2, y + t * (ty - y) - 2, 4, 4});
            }
        svg << "<circle cx=\"" << Number(x) << "\" cy=\"" << Number(y)
            << "\" r=\"2.5\" fill=\"rgb(240,240,240)\"/>\n";
        anchors.push_back(LabelAnchor{x, y, item->name});
    }
    std::vector<PictureBox> keepClear = std::move(triads);
    if (request.shapes)
        for (const DrawnShape& s : *request.shapes) {
            Shape(svg, frame, s);
            double x, y;
            if (s.kind == DrawnShape::Kind::Text && ProjectPoint(frame, s.points[0].data(), &x, &y))
                keepClear.push_back(PictureBox{x, y - ToolTextSize, TextWidth(s.text, ToolTextSize), ToolTextSize + 3});
        }
    PictureBox legend;
    std::ostringstream legendSvg;
    Legend(legendSvg, request, view, grid, &legend);
    keepClear.push_back(legend);
    for (const PlacedLabel& label : PlaceLabels(anchors, keepClear, PictureWidth, PictureHeight)) {
        if (label.leader) {
            double tx = std::clamp(label.anchorX, label.box.x, label.box.x + label.box.width);
            double ty = std::clamp(label.anchorY, label.box.y, label.box.y + label.box.height);
            svg << "<line x1=\"" << Number(label.anchorX) << "\" y1=\"" << Number(label.anchorY) << "\" x2=\""
                << Number(tx) << "\" y2=\"" << Number(ty)
                << "\" stroke=\"rgb(210,210,210)\" stroke-width=\"0.75\" stroke-opacity=\"0.8\"/>\n";
        }
        svg << "<text x=\"" << Number(label.box.x) << "\" y=\"" << Number(label.box.y + label.box.height - 3)
            << "\" fill=\"rgb(240,240,240)\" font-size=\"" << LabelFontSize << "\">" << Escape(label.text)
            << "</text>\n";
    }
    svg << legendSvg.str();
    svg << "</svg>\n";
    return svg.str();
}

bool WritePicture(const std::string& path, const Scene& scene, const PictureRequest& request, std::string* error) {
    std::string problem;
    if (WriteFileAtomically(path, RenderPicture(scene, request), problem)) return true;
    *error = path + ": " + problem;
    return false;
}

}  // namespace qxhost
