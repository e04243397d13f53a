// How the host sees through a view: where its eye is, how big a pixel is,
// and where a world point lands in the view's picture.
//
// Pictures and views are 640 x 480 pixels. Orthographic views (types 1-6:
// top, bottom, back, front, right, left) look along a world axis at the
// view's aim point from 10 / zoom metres away; one pixel covers 0.01 / zoom
// metres. Perspective-like views (type 7 and above, and 0) look from the
// aim point back along the view's heading and pitch, 10 / zoom metres
// away, with a focal length of 500 pixels: one pixel covers 0.002 times the
// distance from the eye. A view's `position` (script `view ... position`)
// replaces the eye; `pixel S` fixes the pixel size at S (for a perspective
// picture at the aim point's distance).
#pragma once

#include <vector>

#include "qxhost/scene/View.h"

namespace qxhost {

inline constexpr int PictureWidth = 640;
inline constexpr int PictureHeight = 480;

struct ViewFrame {
    bool perspective = false;
    Triple eye{};
    Triple aim{};
    Triple right{}, up{}, forward{};  // unit axes of the view in world space
    double pixelSize = 0.01;          // orthographic: metres per pixel
    double focal = 500;               // perspective: pixels
};

ViewFrame FrameOfView(const View& view);

// World length that `pixels` pixels cover at the world point `at`.
double PixelLength(const View& view, double pixels, const double at[3]);

// Picture coordinates (x right, y down, origin top left) of a world point;
// false when it lies behind a perspective eye.
bool ProjectPoint(const ViewFrame& frame, const double p[3], double* x, double* y);

// Depth of a point in front of the eye (perspective), for clipping.
double DepthOf(const ViewFrame& frame, const double p[3]);

// World length that `pixels` pixels cover at `at` in this frame (as
// PixelLength, for a frame that may have been refitted).
double FramePixelLength(const ViewFrame& frame, double pixels, const double at[3]);

// The part of a picture that framed points must land in: left, top,
// right, bottom, in picture pixels.
struct PictureRegion {
    double left = 0, top = 0, right = PictureWidth, bottom = PictureHeight;
};

// Refits `frame` so that every finite point lands inside `region`, keeping
// its direction: an orthographic frame is panned to centre the points and
// zoomed out as far as they need (never in); a perspective eye moves back
// along its line of sight (never forward). A frame that already shows
// every point, or one that no finite scale can fit, is left as it is.
void FitFrame(ViewFrame& frame, const std::vector<Triple>& points, const PictureRegion& region);

}  // namespace qxhost
