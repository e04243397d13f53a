#include "qxhost/picture/ViewGeometry.h"

#include <cmath>

#include "qxhost/scene/Units.h"

namespace qxhost {

namespace {

constexpr double NearDepth = 1e-3;

Triple Sub(const Triple& a, const Triple& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Triple& a, const Triple& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Triple Cross(const Triple& a, const Triple& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Triple Unit(const Triple& v) {
    double n = std::sqrt(Dot(v, v));
    return n > 0 ? Triple{v[0] / n, v[1] / n, v[2] / n} : Triple{0, 0, 1};
}

double Zoom(const View& view) { return view.zoomFactor > 0 && std::isfinite(view.zoomFactor) ? view.zoomFactor : 1; }

}  // namespace

ViewFrame FrameOfView(const View& view) {
    ViewFrame f;
    f.aim = view.aimpoint;
    double distance = 10 / Zoom(view);
    // Forward and up per orthographic type; +Z is forward, +Y up.
    switch (view.type) {
        case 1: f.forward = {0, -1, 0}; f.up = {0, 0, 1}; break;   // top
        case 2: f.forward = {0, 1, 0}; f.up = {0, 0, -1}; break;   // bottom
        case 3: f.forward = {0, 0, -1}; f.up = {0, 1, 0}; break;   // back
        case 4: f.forward = {0, 0, 1}; f.up = {0, 1, 0}; break;    // front
        case 5: f.forward = {-1, 0, 0}; f.up = {0, 1, 0}; break;   // right
        case 6: f.forward = {1, 0, 0}; f.up = {0, 1, 0}; break;    // left
        default: {
            f.perspective = true;
            double h = view.rotationDegrees[0] * DegreesToRadians, p = view.rotationDegrees[1] * DegreesToRadians;
            f.forward = {std::cos(p) * std::sin(h), -std::sin(p), std::cos(p) * std::cos(h)};
            f.up = {0, 1, 0};
            break;
        }
    }
    f.eye = {f.aim[0] - distance * f.forward[0], f.aim[1] - distance * f.forward[1],
             f.aim[2] - distance * f.forward[2]};
    if (view.hasPosition) {
        f.eye = view.position;
        if (f.perspective) f.forward = Unit(Sub(f.aim, f.eye));
    }
    if (f.perspective) {
        Triple up = std::fabs(f.forward[1]) > 0.999999 ? Triple{0, 0, 1} : Triple{0, 1, 0};
        f.right = Unit(Cross(up, f.forward));
        f.up = Cross(f.forward, f.right);
        if (view.hasPixelSize && view.pixelSize > 0) {
            Triple d = Sub(f.aim, f.eye);
            double depth = std::sqrt(Dot(d, d));
            if (depth > NearDepth) f.focal = depth / view.pixelSize;
        }
    } else {
        f.right = Cross(f.up, f.forward);
        f.pixelSize = view.hasPixelSize && view.pixelSize > 0 ? view.pixelSize : 0.01 / Zoom(view);
    }
    return f;
}

double PixelLength(const View& view, double pixels, const double at[3]) {
    if (view.hasPixelSize) return pixels * view.pixelSize;
    ViewFrame f = FrameOfView(view);
    if (!f.perspective) return pixels * f.pixelSize;
    Triple d = Sub({at[0], at[1], at[2]}, f.eye);
    return pixels * std::sqrt(Dot(d, d)) / f.focal;
}

double DepthOf(const ViewFrame& frame, const double p[3]) {
    return Dot(Sub({p[0], p[1], p[2]}, frame.eye), frame.forward);
}

bool ProjectPoint(const ViewFrame& frame, const double p[3], double* x, double* y) {
    Triple point{p[0], p[1], p[2]};
    double sx, sy;
    if (frame.perspective) {
        Triple d = Sub(point, frame.eye);
        double depth = Dot(d, frame.forward);
        if (!(depth > NearDepth)) return false;
        sx = Dot(d, frame.right) * frame.focal / depth;
        sy = Dot(d, frame.up) * frame.focal / depth;
    } else {
        Triple d = Sub(point, frame.aim);
        sx = Dot(d, frame.right) / frame.pixelSize;
        sy = Dot(d, frame.up) / frame.pixelSize;
    }
    *x = PictureWidth / 2.0 + sx;
    *y = PictureHeight / 2.0 - sy;
    return std::isfinite(*x) && std::isfinite(*y);
}

}  // namespace qxhost
