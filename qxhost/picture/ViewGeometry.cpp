/*
 * Turns a view definition into a frame of eye, aim point, axes and scale, then uses that frame to
 * map world points to picture pixels. FrameOfView builds the frame, FitFrame may then move or
 * rescale it so that given points land inside a region, and ProjectPoint and the length helpers
 * read the result. Orthographic frames project from the aim point with a fixed pixel size, while
 * perspective frames project from the eye with a focal length in pixels. Fitting must therefore
 * come before any projection whose result is to match the fitted picture.
 */
#include "qxhost/picture/ViewGeometry.h"

#include <algorithm>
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
// A zero or NaN length yields +Z, so an eye placed exactly on the aim point still gives a usable
// forward axis.
Triple Unit(const Triple& v) {
    double n = std::sqrt(Dot(v, v));
    return n > 0 ? Triple{v[0] / n, v[1] / n, v[2] / n} : Triple{0, 0, 1};
}

// A zero, negative or non-finite factor counts as 1, which keeps the divisions by it in
// FrameOfView defined.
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
    // Without a position of its own the eye sits 10 / zoom behind the aim point, so a factor of 2
    // puts it 5 away.
    f.eye = {f.aim[0] - distance * f.forward[0], f.aim[1] - distance * f.forward[1],
             f.aim[2] - distance * f.forward[2]};
    if (view.hasPosition) {
        f.eye = view.position;
        // Only perspective views turn towards the aim point; an orthographic view keeps the axis
        // of its type wherever its eye is.
        if (f.perspective) f.forward = Unit(Sub(f.aim, f.eye));
    }
    if (f.perspective) {
        // Looking almost straight up or down, +Y is nearly parallel to forward and the cross
        // product would vanish, so +Z stands in.
        Triple up = std::fabs(f.forward[1]) > 0.999999 ? Triple{0, 0, 1} : Triple{0, 1, 0};
        f.right = Unit(Cross(up, f.forward));
        f.up = Cross(f.forward, f.right);
        if (view.hasPixelSize && view.pixelSize > 0) {
            Triple d = Sub(f.aim, f.eye);
            double depth = std::sqrt(Dot(d, d));
            // Makes one pixel span pixelSize at the aim point: at depth 10 and size 0.02 the focal
            // length is 500, so an offset of 1 there projects to 50 pixels.
            if (depth > NearDepth) f.focal = depth / view.pixelSize;
        }
    } else {
        f.right = Cross(f.up, f.forward);
        f.pixelSize = view.hasPixelSize && view.pixelSize > 0 ? view.pixelSize : 0.01 / Zoom(view);
    }
    return f;
}

// Works from the view as defined, so a later FitFrame does not affect it; FramePixelLength is the
// counterpart that follows a fitted frame.
double PixelLength(const View& view, double pixels, const double at[3]) {
    if (view.hasPixelSize) return pixels * view.pixelSize;
    ViewFrame f = FrameOfView(view);
    if (!f.perspective) return pixels * f.pixelSize;
    Triple d = Sub({at[0], at[1], at[2]}, f.eye);
    return pixels * std::sqrt(Dot(d, d)) / f.focal;
}

// Signed distance along forward, negative for points behind the eye.
double DepthOf(const ViewFrame& frame, const double p[3]) {
    return Dot(Sub({p[0], p[1], p[2]}, frame.eye), frame.forward);
}

double FramePixelLength(const ViewFrame& frame, double pixels, const double at[3]) {
    if (!frame.perspective) return pixels * frame.pixelSize;
    Triple d = Sub({at[0], at[1], at[2]}, frame.eye);
    return pixels * std::sqrt(Dot(d, d)) / frame.focal;
}

namespace {

bool Finite(const Triple& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Non-finite points are skipped, so a list that is empty or holds no finite point counts as inside
// and leaves the frame alone.
bool AllInside(const ViewFrame& frame, const std::vector<Triple>& points, const PictureRegion& region) {
    for (const Triple& p : points) {
        if (!Finite(p)) continue;
        double x, y;
        if (!ProjectPoint(frame, p.data(), &x, &y) || x < region.left || x > region.right || y < region.top ||
            y > region.bottom)
            return false;
    }
    return true;
}

void FitOrthographic(ViewFrame& frame, const std::vector<Triple>& points, const PictureRegion& region) {
    double uMin = INFINITY, uMax = -INFINITY, vMin = INFINITY, vMax = -INFINITY;
    for (const Triple& p : points) {
        if (!Finite(p)) continue;
        Triple d = Sub(p, frame.aim);
        double u = Dot(d, frame.right), v = Dot(d, frame.up);
        uMin = std::fmin(uMin, u);
        uMax = std::fmax(uMax, u);
        vMin = std::fmin(vMin, v);
        vMax = std::fmax(vMax, v);
    }
    // Halves first, so that far but finite extremes do not overflow.
    const double halfWidth = (region.right - region.left) / 2, halfHeight = (region.bottom - region.top) / 2;
    // Starting from the current pixel size means fitting can zoom out but never in. Points from -4
    // to 4 across a region 640 wide need 4 / 320 = 0.0125 per pixel.
    const double pixel =
        std::fmax(frame.pixelSize, std::fmax((uMax / 2 - uMin / 2) / halfWidth, (vMax / 2 - vMin / 2) / halfHeight));
    const double uMid = uMin / 2 + uMax / 2, vMid = vMin / 2 + vMax / 2;
    // The region's centre may differ from the picture's. If it lies 40 pixels higher, the aim goes
    // 40 pixels' worth below the middle of the points.
    const double du = uMid - ((region.left + region.right) / 2 - PictureWidth / 2.0) * pixel;
    const double dv = vMid - (PictureHeight / 2.0 - (region.top + region.bottom) / 2) * pixel;
    if (!std::isfinite(pixel) || !(pixel > 0) || !std::isfinite(du) || !std::isfinite(dv)) return;
    // Aim and eye move together and only across the view, so the depths DepthOf reports stay the
    // same.
    for (std::size_t i = 0; i < 3; ++i) {
        double shift = du * frame.right[i] + dv * frame.up[i];
        frame.aim[i] += shift;
        frame.eye[i] += shift;
    }
    frame.pixelSize = pixel;
}

void FitPerspective(ViewFrame& frame, const std::vector<Triple>& points, const PictureRegion& region) {
    // With the eye moved back by m, a point at depth z and offsets (a, b)
    // lands at a * focal / (z + m) right of the centre and b * focal / (z + m)
    // above it: each bound of the region asks for a least z + m.
    const double left = region.left - PictureWidth / 2.0, right = region.right - PictureWidth / 2.0;
    const double up = PictureHeight / 2.0 - region.top, down = PictureHeight / 2.0 - region.bottom;
    // The eye only moves straight back, which draws points towards the picture centre, so the
    // region must contain that centre. The signs also keep the divisions below positive.
    if (!(left < 0 && right > 0 && up > 0 && down < 0)) return;
    // Larger than NearDepth, so that a fitted point passes the depth test in ProjectPoint.
    const double nearest = 1e-2;
    double back = 0;
    for (const Triple& p : points) {
        if (!Finite(p)) continue;
        Triple d = Sub(p, frame.eye);
        double a = Dot(d, frame.right), b = Dot(d, frame.up), z = Dot(d, frame.forward);
        // With a = 3, focal 500 and a right bound of 300 the depth must be at least 5; a point at
        // z = 2 then asks for a move of 3.
        double need = std::fmax(nearest, std::fmax(a * frame.focal / (a > 0 ? right : left),
                                                   b * frame.focal / (b > 0 ? up : down)));
        back = std::fmax(back, need - z);
    }
    if (!std::isfinite(back) || back <= 0) return;
    // A little further, so that rounding keeps the extreme points inside.
    back *= 1 + 1e-9;
    Triple eye{frame.eye[0] - back * frame.forward[0], frame.eye[1] - back * frame.forward[1],
               frame.eye[2] - back * frame.forward[2]};
    if (!Finite(eye)) return;
    frame.eye = eye;
}

}  // namespace

void FitFrame(ViewFrame& frame, const std::vector<Triple>& points, const PictureRegion& region) {
    if (AllInside(frame, points, region)) return;
    if (frame.perspective) FitPerspective(frame, points, region);
    else FitOrthographic(frame, points, region);
}

// Returns false for a perspective point not beyond NearDepth, leaving x and y unwritten, and for a
// non-finite result. Pixel y grows downwards, hence the subtraction of sy.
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
