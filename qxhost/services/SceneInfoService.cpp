// "LW Scene Info 3": scene-wide values, a snapshot at each lookup.
#include <string>

#include "qxhost/Host.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

SceneInfo record{};
std::string name;
std::string fileName;

}  // namespace

const SceneInfo* TakeSceneInfo(Host& host) {
    const Scene& scene = host.GetScene();
    fileName = host.SceneFile();
    std::size_t slash = fileName.find_last_of("/\\");
    name = fileName.empty() ? "(unnamed)" : fileName.substr(slash == std::string::npos ? 0 : slash + 1);
    record.name = name.c_str();
    record.fileName = fileName.empty() ? nullptr : fileName.c_str();
    record.renderFirst = scene.renderFirst;
    record.renderLast = scene.renderLast;
    record.framesPerSecond = scene.framesPerSecond;
    return &record;
}

}  // namespace qxhost
