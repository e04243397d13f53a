// Reading the host's scene files (LWSC versions 3 to 5) into a Scene.
#pragma once

#include <string>
#include <string_view>

#include "qxhost/lws/LwsDocument.h"
#include "qxhost/lws/LwsError.h"
#include "qxhost/scene/Scene.h"

namespace qxhost {

// Reads the scene text `text`, naming it `fileName` in errors. On success
// fills `scene` (replacing what it held) and `document` (for a later
// minimal-change save) and returns true. On failure returns false with
// `error` naming the line and the problem, and leaves `scene` and
// `document` untouched. Any bytes are safe input.
bool ReadLwsText(std::string_view text, const std::string& fileName, Scene& scene, LwsDocument& document,
                 LwsError& error);

// Reads the file at `path` as ReadLwsText does; an unreadable file is an
// error at line 0.
bool ReadLwsFile(const std::string& path, Scene& scene, LwsDocument& document, LwsError& error);

}  // namespace qxhost
