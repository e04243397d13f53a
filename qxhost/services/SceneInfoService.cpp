// "LW Scene Info 3": scene-wide values, a snapshot at each lookup.
#include <string>

#include "qxhost/Host.h"
#include "qxhost/state/ServiceState.h"
#include "qxhost/services/Services.h"

namespace qxhost {

// The file name is copied into the host's ServiceState first, because the record's name and
// fileName point into those strings. They hold only until the next call rewrites them.
const SceneInfo* TakeSceneInfo(Host& host) {
    const Scene& scene = host.GetScene();
    ServiceState& state = host.Services();
    state.sceneFileName = host.SceneFile();
    const std::string& file = state.sceneFileName;
    std::size_t slash = file.find_last_of("/\\");
    // Both "scenes/a.lws" and "scenes\a.lws" give "a.lws"; with no separator the name is kept
    // whole, from position 0.
    state.sceneName = file.empty() ? "(unnamed)" : file.substr(slash == std::string::npos ? 0 : slash + 1);
    SceneInfo& record = state.sceneInfo;
    record.name = state.sceneName.c_str();
    record.fileName = file.empty() ? nullptr : file.c_str();
    record.renderFirst = scene.renderFirst;
    record.renderLast = scene.renderLast;
    record.framesPerSecond = scene.framesPerSecond;
    return &record;
}

}  // namespace qxhost
