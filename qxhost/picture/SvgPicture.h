// Pictures of a view as SVG, for a person to read: a grid on the ground (or
// on the world plane facing the view when it sees the ground edge on) with
// its spacing in the legend, the world axes, each item as a dot with its
// axes as a small triad and a thin line to its parent, the motion paths
// when asked, what a tool drew in its colours (pattern 1 dashed), labels
// that do not overlap (items at one spot share one), and a legend naming
// the tool and the view. 640 x 480 pixels, projected as
// qxhost/picture/ViewGeometry.h says.
#pragma once

#include <string>
#include <vector>

#include "qxhost/scene/Scene.h"
#include "qxhost/tools/DrawRecorder.h"

namespace qxhost {

struct PictureRequest {
    int viewNumber = 0;
    const std::vector<DrawnShape>* shapes = nullptr;  // null: no tool drawing
    bool paths = false;                              // motion paths from frame pathFirst to pathLast
    double pathFirst = 0;
    double pathLast = 0;
    std::string toolName;                            // the tool that drew, for the legend
};

// The grid spacing for a view with this many metres per pixel at its aim
// point: 1, 2 or 5 times a power of ten, the lines at least 40 pixels apart.
double GridSpacing(double metresPerPixel);

// The SVG text of the picture.
std::string RenderPicture(const Scene& scene, const PictureRequest& request);

// Writes the picture as qxhost/io/AtomicFile.h does. False with the
// reason ("PATH: problem").
bool WritePicture(const std::string& path, const Scene& scene, const PictureRequest& request, std::string* error);

}  // namespace qxhost
