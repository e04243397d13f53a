// Pictures of views as SVG, for a person to read: a grid on the ground (or
// on the world plane facing the view when it sees the ground edge on) with
// its spacing in the legend, the world axes, each item as a dot with its
// axes as a small triad and a thin line to its parent, the motion paths
// when asked with a dot and the frame number at each key, what a tool drew
// in its colours (pattern 1 dashed), labels that do not overlap (items at
// one spot share one), and a legend naming the tool and the view.
//
// Each view is 640 x 480 pixels, projected as qxhost/picture/ViewGeometry.h
// says, and framed: the view is refitted (FitFrame) so that every item,
// path point, key and everything the tool drew lands inside it, clear of
// the legend, unless the request keeps the view as defined. Texts, labels
// and the legend stay inside the picture. Several views stand side by
// side, each framed on its own, each with a one-line legend.
#pragma once

#include <string>
#include <vector>

#include "qxhost/scene/Scene.h"
#include "qxhost/tools/DrawRecorder.h"

namespace qxhost {

struct PictureRequest {
    std::vector<int> views{0};                        // side by side, left to right
    const std::vector<DrawnShape>* shapes = nullptr;  // null: no tool drawing (first view only)
    bool paths = false;                               // motion paths from frame pathFirst to pathLast
    double pathFirst = 0;
    double pathLast = 0;
    std::string toolName;                             // the tool that drew, for the legend
    bool keep = false;                                // draw the views as defined, unframed
};

// The grid spacing for a view with this many metres per pixel at its aim
// point: 1, 2 or 5 times a power of ten, the lines at least 40 pixels apart.
double GridSpacing(double metresPerPixel);

// The SVG text of the picture. Views the scene lacks are drawn as the
// default view (the statements refuse them first).
std::string RenderPicture(const Scene& scene, const PictureRequest& request);

// Writes the picture as qxhost/io/AtomicFile.h does. False with the
// reason ("PATH: problem").
bool WritePicture(const std::string& path, const Scene& scene, const PictureRequest& request, std::string* error);

}  // namespace qxhost
