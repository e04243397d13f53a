// "LW Scene Info 3": scene-wide values. A data record, snapshot at lookup.
#pragma once

#include "HostCommon.h"

extern "C" {

inline constexpr char SceneInfoName[] = "LW Scene Info 3";

struct SceneInfo {
    const char* name;        // scene name, host-owned
    const char* fileName;    // scene file, or null when never saved
    int renderFirst;         // render range, frames
    int renderLast;
    double framesPerSecond;
};

}  // extern "C"
