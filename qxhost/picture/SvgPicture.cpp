#include "qxhost/picture/SvgPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <unordered_map>

#include "qxhost/io/AtomicFile.h"
#include "qxhost/picture/PictureLabels.h"
#include "qxhost/picture/SvgText.h"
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
// Framed points keep this far from the edges and from the legend.
constexpr double FrameMargin = 28;
// Keys of one channel group closer than this (seconds) are one key.
constexpr double SameKeyTime = 1e-9;
// Label groups: items, and the keys of the paths.
constexpr int ItemLabels = 0, KeyLabels = 1;

std::string N(double v) { return SvgNumber(v); }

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

// What is drawn is clipped to this box around the picture, so that a far
// point (a view kept as defined) never puts a huge number in the file.
constexpr double ClipLeft = -PictureWidth, ClipRight = 2.0 * PictureWidth;
constexpr double ClipTop = -PictureHeight, ClipBottom = 2.0 * PictureHeight;

bool Inside(double x, double y, double margin = 0) {
    return x >= -margin && x <= PictureWidth + margin && y >= -margin && y <= PictureHeight + margin;
}

// Liang-Barsky: the part of the segment inside the clip box; false when
// none is.
bool ClipToBox(double& x1, double& y1, double& x2, double& y2) {
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - ClipLeft, ClipRight - x1, y1 - ClipTop, ClipBottom - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::fmax(t0, t);
        else t1 = std::fmin(t1, t);
        if (t0 > t1) return false;
    }
    const double ax = x1 + t0 * dx, ay = y1 + t0 * dy, bx = x1 + t1 * dx, by = y1 + t1 * dy;
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return false;
    x1 = ax, y1 = ay, x2 = bx, y2 = by;
    return true;
}

// Sutherland-Hodgman against the clip box.
std::vector<std::pair<double, double>> ClipPolygon(std::vector<std::pair<double, double>> polygon) {
    struct Edge {
        int axis;
        double limit;
        bool below;  // inside when the coordinate is below the limit
    };
    const Edge edges[4] = {{0, ClipLeft, false}, {0, ClipRight, true}, {1, ClipTop, false}, {1, ClipBottom, true}};
    for (const Edge& e : edges) {
        std::vector<std::pair<double, double>> out;
        auto coordinate = [&](const std::pair<double, double>& p) { return e.axis == 0 ? p.first : p.second; };
        auto in = [&](const std::pair<double, double>& p) {
            return e.below ? coordinate(p) <= e.limit : coordinate(p) >= e.limit;
        };
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const auto& a = polygon[i];
            const auto& b = polygon[(i + 1) % polygon.size()];
            if (in(a)) out.push_back(a);
            if (in(a) != in(b)) {
                double t = (e.limit - coordinate(a)) / (coordinate(b) - coordinate(a));
                out.emplace_back(a.first + t * (b.first - a.first), a.second + t * (b.second - a.second));
            }
        }
        polygon = std::move(out);
        if (polygon.empty()) break;
    }
    return polygon;
}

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
        !ProjectPoint(frame, b.data(), &x2, &y2) || !ClipToBox(x1, y1, x2, y2))
        return;
    svg << "<line x1=\"" << N(x1) << "\" y1=\"" << N(y1) << "\" x2=\"" << N(x2) << "\" y2=\"" << N(y2) << "\" "
        << style << "/>\n";
}

void Polygon(std::ostringstream& svg, const ViewFrame& frame, const DrawnShape& s, const std::string& colour,
             const std::string& opacity, const std::string& dash) {
    const int n = s.kind == DrawnShape::Kind::Triangle ? 3 : 4;
    std::vector<std::pair<double, double>> corners;
    for (int i = 0; i < n; ++i) {
        double x, y;
        if (!ProjectPoint(frame, s.points[static_cast<std::size_t>(i)].data(), &x, &y)) return;
        corners.emplace_back(x, y);
    }
    corners = ClipPolygon(std::move(corners));
    if (corners.size() < 3) return;
    std::string points;
    for (const auto& [x, y] : corners) points += (points.empty() ? "" : " ") + N(x) + "," + N(y);
    svg << "<polygon points=\"" << points << "\" fill=\"" << colour << "\" fill-opacity=\"" << opacity << "\""
        << (s.pattern == 1 ? " stroke=\"" + colour + "\"" + dash : "") << "/>\n";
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
const char* const PathColour = "rgb(230,200,80)";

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

// A frame number as the legend and the key labels show it.
std::string Frames(double f) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::round(f * 1000) / 1000);
    return text;
}

struct GridLines {
    double spacing = 1;
    int normal = 1;
    bool drawn = false;
};

// Lines of the grid plane a spacing apart around the aim point, the lines
// through the origin in the colour of their axis.
GridLines Grid(std::ostringstream& svg, const ViewFrame& frame) {
    GridLines grid;
    grid.normal = GridNormal(frame);
    const std::size_t n = static_cast<std::size_t>(grid.normal), u = (n + 1) % 3, v = (n + 2) % 3;
    double metresPerPixel = FramePixelLength(frame, 1, frame.aim.data());
    if (!(metresPerPixel > 0) || !std::isfinite(metresPerPixel)) return grid;
    grid.spacing = GridSpacing(metresPerPixel);
    if (!(grid.spacing > 0) || !std::isfinite(grid.spacing)) return grid;
    // Orthographic: the visible part; perspective: a square around the aim
    // point a few view distances wide.
    double half = frame.perspective ? std::fmax(12 * grid.spacing, 1.5 * PictureWidth * metresPerPixel)
                                    : PictureWidth / 2.0 * metresPerPixel;
    const double lines = std::ceil(half / grid.spacing);
    if (!(lines <= MaxGridLines)) return grid;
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
    grid.drawn = true;
    return grid;
}

// The legend of one view: its lines, and the box it takes at the top left.
struct Legend {
    std::vector<std::string> lines;
    // The grid's line, which follows the framing: lines[gridLine] is
    // gridBefore, the grid's text, gridAfter.
    std::size_t gridLine = 0;
    std::string gridBefore, gridAfter;
    bool key = true;  // the colour key line
    PictureBox box;
};

// The grid's text for the legend.
std::string GridText(const GridLines& grid) {
    return grid.drawn ? "grid " + Metres(grid.spacing) + " (" + PlaneName(grid.normal) + ")" : "no grid";
}

constexpr double LegendLine = LegendFontSize + 4;

// The legend before the framing: its lines, the grid's to be filled in.
Legend LegendFor(const PictureRequest& request, int viewNumber, const View& view, bool compact) {
    Legend legend;
    const char* name = ViewName(view.type);
    std::string title = "view " + std::to_string(viewNumber) + " " +
                        (name ? std::string(name) : "type " + std::to_string(view.type));
    std::string paths;
    if (request.paths) paths = "paths frames " + Frames(request.pathFirst) + " to " + Frames(request.pathLast);
    // The box holds the grid's widest text.
    const std::string gridWidest = "grid 0.0005 m (YZ plane)";
    double width = 0;
    if (compact) {
        legend.key = false;
        legend.gridBefore = title + ", ";
        legend.gridAfter = paths.empty() ? "" : ", " + paths;
        legend.lines.push_back(legend.gridBefore + gridWidest + legend.gridAfter);
        width = TextWidth(legend.lines[0], LegendFontSize);
    } else {
        legend.lines.push_back((request.toolName.empty() ? "scene" : "tool " + request.toolName) + ", " + title);
        legend.gridLine = legend.lines.size();
        legend.lines.push_back(gridWidest);
        if (!paths.empty()) legend.lines.push_back(paths + ", keys by frame");
        for (const std::string& line : legend.lines) width = std::fmax(width, TextWidth(line, LegendFontSize));
        width = std::fmax(width, 150.0);  // "axes X Y Z  parent ---"
    }
    width = std::fmin(width + 12, PictureWidth - 8.0);
    const double lines = static_cast<double>(legend.lines.size() + (legend.key ? 1 : 0));
    legend.box = PictureBox{4, 4, width, LegendLine * lines + 8};
    return legend;
}

void DrawLegend(std::ostringstream& svg, Legend legend, const GridLines& grid) {
    legend.lines[legend.gridLine] = legend.gridBefore + GridText(grid) + legend.gridAfter;
    const PictureBox& b = legend.box;
    svg << "<rect x=\"" << N(b.x) << "\" y=\"" << N(b.y) << "\" width=\"" << N(b.width) << "\" height=\""
        << N(b.height)
        << "\" rx=\"3\" fill=\"rgb(30,30,34)\" fill-opacity=\"0.85\" stroke=\"rgb(90,90,96)\" stroke-width=\"0.75\"/>\n";
    double y = b.y + LegendLine;
    for (const std::string& line : legend.lines) {
        svg << "<text x=\"10\" y=\"" << N(y) << "\" fill=\"rgb(220,220,220)\" font-size=\"" << LegendFontSize
            << "\">" << SvgEscape(line) << "</text>\n";
        y += LegendLine;
    }
    if (!legend.key) return;
    // Key: the triad's axis colours, the parent line.
    svg << "<text x=\"10\" y=\"" << N(y) << "\" fill=\"rgb(220,220,220)\" font-size=\"" << LegendFontSize
        << "\">axes</text>\n";
    static const char* const names[3] = {"X", "Y", "Z"};
    for (int a = 0; a < 3; ++a)
        svg << "<text x=\"" << 45 + 16 * a << "\" y=\"" << N(y) << "\" fill=\"" << AxisColour[a]
            << "\" font-size=\"" << LegendFontSize << "\" font-weight=\"bold\">" << names[a] << "</text>\n";
    svg << "<line x1=\"100\" y1=\"" << N(y - 4) << "\" x2=\"116\" y2=\"" << N(y - 4)
        << "\" stroke=\"rgb(160,160,170)\" stroke-width=\"0.75\"/>\n";
    svg << "<text x=\"120\" y=\"" << N(y) << "\" fill=\"rgb(220,220,220)\" font-size=\"" << LegendFontSize
        << "\">parent</text>\n";
}

// The frames of an item's position keys from frame `first` to `last`, in
// order, keys of the three channels at one time counted once.
std::vector<double> KeyTimes(const Item& item, double first, double last, double fps) {
    std::vector<double> times;
    for (int c = 0; c < 3; ++c) {
        const Channel* channel = item.ChannelAt(static_cast<std::size_t>(c));
        if (!channel) continue;
        const Envelope& envelope = channel->envelope;
        for (std::size_t k = 0; k < envelope.KeyCount(); ++k) {
            double t = envelope.KeyAt(k).time;
            double f = t * fps;
            if (std::isfinite(f) && f >= first - 1e-6 && f <= last + 1e-6) times.push_back(t);
        }
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end(),
                            [](double a, double b) { return std::fabs(a - b) <= SameKeyTime; }),
                times.end());
    return times;
}

struct PathPoints {
    std::vector<std::vector<Triple>> lines;  // one polyline per item
    struct KeyMark {
        Triple at;
        std::string frame;
    };
    std::vector<KeyMark> keys;
};

PathPoints SamplePaths(const Scene& scene, const std::vector<const Item*>& items, const PictureRequest& request) {
    PathPoints paths;
    if (!request.paths || !(scene.framesPerSecond > 0) || !std::isfinite(request.pathFirst) ||
        !std::isfinite(request.pathLast))
        return paths;
    const double first = request.pathFirst, last = request.pathLast, fps = scene.framesPerSecond;
    const double step = std::fmax(1.0, (last - first) / MaxPathPoints);
    for (const Item* item : items) {
        std::vector<Triple>& line = paths.lines.emplace_back();
        // An item at rest adds no point: a still item draws no path.
        for (double f = first; f <= last + 1e-9; f += step) {
            Triple p = WorldPosition(scene, *item, f / fps);
            if (line.empty() || p != line.back()) line.push_back(p);
        }
        for (double t : KeyTimes(*item, first, last, fps))
            paths.keys.push_back({WorldPosition(scene, *item, t), Frames(t * fps)});
    }
    return paths;
}

// A tool's text box moved inside the picture and off the legend; true when
// it had to move.
bool MoveInward(PictureBox& box, const PictureBox& legend) {
    const PictureBox before = box;
    box.x = std::clamp(box.x, 2.0, std::max(2.0, PictureWidth - 2 - box.width));
    box.y = std::clamp(box.y, 2.0, std::max(2.0, PictureHeight - 2 - box.height));
    if (box.Overlaps(legend)) box.y = legend.y + legend.height + 2;
    return std::fabs(box.x - before.x) > 0.5 || std::fabs(box.y - before.y) > 0.5;
}

void Leader(std::ostringstream& svg, double fromX, double fromY, const PictureBox& box) {
    double tx = std::clamp(fromX, box.x, box.x + box.width);
    double ty = std::clamp(fromY, box.y, box.y + box.height);
    svg << "<line x1=\"" << N(fromX) << "\" y1=\"" << N(fromY) << "\" x2=\"" << N(tx) << "\" y2=\"" << N(ty)
        << "\" stroke=\"rgb(210,210,210)\" stroke-width=\"0.75\" stroke-opacity=\"0.8\"/>\n";
}

// One view, 640 x 480 pixels from the origin.
void RenderView(std::ostringstream& svg, const Scene& scene, const PictureRequest& request, int viewNumber,
                const std::vector<DrawnShape>* shapes, bool compact) {
    View view;
    if (viewNumber >= 0 && static_cast<std::size_t>(viewNumber) < scene.views.size())
        view = scene.views[static_cast<std::size_t>(viewNumber)];
    ViewFrame frame = FrameOfView(view);
    const Legend legend = LegendFor(request, viewNumber, view, compact);

    std::vector<const Item*> items = scene.ItemsInOrder();
    std::unordered_map<SceneItemId, Triple> placed;
    placed.reserve(items.size());
    for (const Item* item : items) placed.emplace(item->Id(), WorldPosition(scene, *item, scene.currentTime));
    const PathPoints paths = SamplePaths(scene, items, request);

    if (!request.keep) {
        std::vector<Triple> points;
        points.reserve(items.size());
        for (const Item* item : items) points.push_back(placed[item->Id()]);
        for (const auto& line : paths.lines) points.insert(points.end(), line.begin(), line.end());
        for (const auto& key : paths.keys) points.push_back(key.at);
        if (shapes)
            for (const DrawnShape& s : *shapes) {
                const std::size_t n = s.kind == DrawnShape::Kind::Line       ? 2
                                      : s.kind == DrawnShape::Kind::Triangle ? 3
                                      : s.kind == DrawnShape::Kind::Quad     ? 4
                                                                             : 1;
                points.insert(points.end(), s.points.begin(), s.points.begin() + static_cast<std::ptrdiff_t>(n));
            }
        PictureRegion region;
        region.left = FrameMargin;
        region.right = PictureWidth - FrameMargin;
        region.top = legend.box.y + legend.box.height + FrameMargin / 2;
        region.bottom = PictureHeight - FrameMargin;
        FitFrame(frame, points, region);
    }

    svg << "<rect width=\"" << PictureWidth << "\" height=\"" << PictureHeight << "\" fill=\"rgb(48,48,52)\"/>\n";
    const GridLines grid = Grid(svg, frame);
    // World axes through the origin, one metre long.
    const Triple origin{0, 0, 0};
    Segment(svg, frame, origin, {1, 0, 0}, "stroke=\"rgb(190,70,70)\" stroke-width=\"1.5\"");
    Segment(svg, frame, origin, {0, 1, 0}, "stroke=\"rgb(70,180,70)\" stroke-width=\"1.5\"");
    Segment(svg, frame, origin, {0, 0, 1}, "stroke=\"rgb(80,110,200)\" stroke-width=\"1.5\"");

    // Items are labelled before the keys, so that they get the nearer places.
    std::vector<LabelAnchor> anchors, keyAnchors;
    anchors.reserve(items.size() + paths.keys.size());
    for (const auto& line : paths.lines)
        for (std::size_t i = 1; i < line.size(); ++i)
            Segment(svg, frame, line[i - 1], line[i],
                    std::string("stroke=\"") + PathColour + "\" stroke-width=\"1\"");
    for (const auto& key : paths.keys) {
        double x, y;
        if (!ProjectPoint(frame, key.at.data(), &x, &y) || !Inside(x, y, 4)) continue;
        svg << "<circle cx=\"" << N(x) << "\" cy=\"" << N(y) << "\" r=\"2.5\" fill=\"" << PathColour << "\"/>\n";
        keyAnchors.push_back(LabelAnchor{x, y, key.frame, KeyLabels});
    }

    // Items: a thin line to the parent, the axes as a small triad, a dot.
    for (const Item* item : items) {
        auto parent = item->Parent() ? placed.find(item->Parent()) : placed.end();
        if (parent != placed.end())
            Segment(svg, frame, placed[item->Id()], parent->second,
                    "stroke=\"rgb(160,160,170)\" stroke-width=\"0.75\" stroke-opacity=\"0.8\"");
    }
    std::vector<PictureBox> keepClear;
    for (const Item* item : items) {
        const Triple& p = placed[item->Id()];
        double x, y;
        if (!ProjectPoint(frame, p.data(), &x, &y) || !Inside(x, y, TriadPixels)) continue;
        AxisRows rows = WorldRotation(scene, *item, scene.currentTime);
        double length = FramePixelLength(frame, TriadPixels, p.data());
        if (std::isfinite(length) && length > 0)
            for (std::size_t a = 0; a < 3; ++a) {
                Triple tip{p[0] + length * rows[3 * a], p[1] + length * rows[3 * a + 1], p[2] + length * rows[3 * a + 2]};
                Segment(svg, frame, p, tip, std::string("stroke=\"") + AxisColour[a] + "\" stroke-width=\"1.25\"");
                // Labels keep off the axes: a few small boxes along each.
                double tx, ty;
                if (!ProjectPoint(frame, tip.data(), &tx, &ty)) continue;
                for (double t : {0.4, 0.7, 1.0})
                    keepClear.push_back(PictureBox{x + t * (tx - x) - 2, y + t * (ty - y) - 2, 4, 4});
            }
        svg << "<circle cx=\"" << N(x) << "\" cy=\"" << N(y) << "\" r=\"2.5\" fill=\"rgb(240,240,240)\"/>\n";
        anchors.push_back(LabelAnchor{x, y, item->name, ItemLabels});
    }

    anchors.insert(anchors.end(), keyAnchors.begin(), keyAnchors.end());
    if (shapes) {
        for (const DrawnShape& s : *shapes) {
            const std::string colour = Colour(s.colour);
            const std::string opacity = N(Opacity(s.colour[3]));
            const std::string dash = s.pattern == 1 ? " stroke-dasharray=\"6,4\"" : "";
            if (s.kind == DrawnShape::Kind::Line)
                Segment(svg, frame, s.points[0], s.points[1],
                        "stroke=\"" + colour + "\" stroke-opacity=\"" + opacity + "\" stroke-width=\"1.5\"" + dash);
            else if (s.kind != DrawnShape::Kind::Text)
                Polygon(svg, frame, s, colour, opacity, dash);
        }
        // Texts last, over the drawing: inside the picture, off the legend,
        // with a leader line to where the tool put them when they moved.
        for (const DrawnShape& s : *shapes) {
            double x, y;
            if (s.kind != DrawnShape::Kind::Text || !ProjectPoint(frame, s.points[0].data(), &x, &y) ||
                !Inside(x, y))
                continue;
            PictureBox box{x, y - ToolTextSize, TextWidth(s.text, ToolTextSize), ToolTextSize + 3};
            if (MoveInward(box, legend.box)) Leader(svg, x, y, box);
            svg << "<text x=\"" << N(box.x) << "\" y=\"" << N(box.y + ToolTextSize) << "\" fill=\""
                << Colour(s.colour) << "\" fill-opacity=\"" << N(Opacity(s.colour[3])) << "\" font-size=\""
                << ToolTextSize << "\">" << SvgEscape(s.text) << "</text>\n";
            keepClear.push_back(box);
        }
    }
    keepClear.push_back(legend.box);
    for (const PlacedLabel& label : PlaceLabels(anchors, keepClear, PictureWidth, PictureHeight)) {
        if (label.leader) Leader(svg, label.anchorX, label.anchorY, label.box);
        const bool key = label.group == KeyLabels;
        svg << "<text x=\"" << N(label.box.x) << "\" y=\"" << N(label.box.y + label.box.height - 3) << "\" fill=\""
            << (key ? PathColour : "rgb(240,240,240)") << "\" font-size=\"" << LabelFontSize << "\">"
            << SvgEscape(label.text) << "</text>\n";
    }
    DrawLegend(svg, legend, grid);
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
    const std::vector<int> views = request.views.empty() ? std::vector<int>{0} : request.views;
    const int width = PictureWidth * static_cast<int>(views.size());
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << PictureHeight
        << "\" viewBox=\"0 0 " << width << " " << PictureHeight << "\" font-family=\"sans-serif\">\n";
    if (views.size() == 1) {
        RenderView(svg, scene, request, views[0], request.shapes, false);
    } else {
        // Each view in a viewport of its own, which clips what it draws.
        for (std::size_t i = 0; i < views.size(); ++i) {
            svg << "<svg x=\"" << PictureWidth * static_cast<int>(i) << "\" y=\"0\" width=\"" << PictureWidth
                << "\" height=\"" << PictureHeight << "\">\n";
            RenderView(svg, scene, request, views[i], i == 0 ? request.shapes : nullptr, true);
            svg << "</svg>\n";
        }
        for (std::size_t i = 1; i < views.size(); ++i)
            svg << "<line x1=\"" << PictureWidth * static_cast<int>(i) << "\" y1=\"0\" x2=\""
                << PictureWidth * static_cast<int>(i) << "\" y2=\"" << PictureHeight
                << "\" stroke=\"rgb(20,20,22)\" stroke-width=\"2\"/>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

bool WritePicture(const std::string& path, const Scene& scene, const PictureRequest& request, std::string* error) {
    return WriteFileAtomically(path, RenderPicture(scene, request), error);
}

}  // namespace qxhost
