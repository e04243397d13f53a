// Writing a Scene as the host's scene file.
#pragma once

#include <string>

#include "qxhost/lws/LwsDocument.h"
#include "qxhost/lws/LwsError.h"
#include "qxhost/scene/Scene.h"

namespace qxhost {

// The text of `scene` as a scene file. With the document the scene was
// read with, every line the model does not own comes back as it was and
// only what changed is rewritten (an unchanged scene gives the same bytes),
// in the file's version, line endings and number style; new numbers are
// written in the shortest form that reads back as the same double. With an
// empty document the scene is written whole, as version 5. Line ends in
// names, object paths and server names are written as blanks, since each
// of them must stay on its line.
std::string FormatLws(const Scene& scene, const LwsDocument& document);

// FormatLws without trusting the scene's change marks or an item's values
// as loaded: every item is walked and its owned lines parsed and compared
// again. The same text as FormatLws
// (tests and fuzz targets hold the two together); slower.
std::string FormatLwsComparingEveryLine(const Scene& scene, const LwsDocument& document);

// Writes FormatLws(scene, document) to `path` as qxhost/io/AtomicFile.h
// does (a temporary file beside it, renamed when complete). On failure the
// target is untouched, the temporary file removed, and `error` says why.
bool WriteLwsFile(const std::string& path, const Scene& scene, const LwsDocument& document, LwsError& error);

}  // namespace qxhost
