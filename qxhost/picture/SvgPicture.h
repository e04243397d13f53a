// Pictures of a view as SVG: the scene's items as labelled dots, their
// motion paths when asked, and what a tool drew, in its colours (pattern 1
// dashed). 640 x 480 pixels, projected as qxhost/picture/ViewGeometry.h says.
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

// The SVG text of the picture.
std::string RenderPicture(const Scene& scene, const PictureRequest& request);

// Writes the picture as qxhost/files/AtomicFile.h does. False with the
// reason ("PATH: problem").
bool WritePicture(const std::string& path, const Scene& scene, const PictureRequest& request, std::string* error);

}  // namespace qxhost
