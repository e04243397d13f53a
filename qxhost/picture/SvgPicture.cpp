#include "qxhost/picture/SvgPicture.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "qxhost/files/AtomicFile.h"
#include "qxhost/picture/ViewGeometry.h"
#include "qxhost/world/WorldPlacement.h"

namespace qxhost {

namespace {

// Path sampling: one point a frame, but never more than this many.
constexpr int MaxPathPoints = 4096;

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
                << "\" fill-opacity=\"" << opacity << "\" font-size=\"12\">" << Escape(s.text) << "</text>\n";
            return;
        }
    }
}

}  // namespace

std::string RenderPicture(const Scene& scene, const PictureRequest& request) {
    View view;
    if (request.viewNumber >= 0 && static_cast<std::size_t>(request.viewNumber) < scene.views.size())
        view = scene.views[static_cast<std::size_t>(request.viewNumber)];
    ViewFrame frame = FrameOfView(view);
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << PictureWidth << "\" height=\"" << PictureHeight
        << "\" viewBox=\"0 0 " << PictureWidth << " " << PictureHeight << "\" font-family=\"sans-serif\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"rgb(48,48,52)\"/>\n";
    svg << "<text x=\"8\" y=\"16\" fill=\"rgb(200,200,200)\" font-size=\"12\">view " << request.viewNumber
        << " type " << view.type << "</text>\n";
    // World axes through the origin, one metre long.
    const Triple origin{0, 0, 0};
    Segment(svg, frame, origin, {1, 0, 0}, "stroke=\"rgb(160,60,60)\" stroke-width=\"1\"");
    Segment(svg, frame, origin, {0, 1, 0}, "stroke=\"rgb(60,160,60)\" stroke-width=\"1\"");
    Segment(svg, frame, origin, {0, 0, 1}, "stroke=\"rgb(60,60,160)\" stroke-width=\"1\"");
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
    for (const Item* item : items) {
        Triple p = WorldPosition(scene, *item, scene.currentTime);
        double x, y;
        if (!ProjectPoint(frame, p.data(), &x, &y)) continue;
        svg << "<circle cx=\"" << Number(x) << "\" cy=\"" << Number(y) << "\" r=\"3\" fill=\"rgb(240,240,240)\"/>\n";
        svg << "<text x=\"" << Number(x + 5) << "\" y=\"" << Number(y - 5)
            << "\" fill=\"rgb(240,240,240)\" font-size=\"11\">" << Escape(item->name) << "</text>\n";
    }
    if (request.shapes)
        for (const DrawnShape& s : *request.shapes) Shape(svg, frame, s);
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
