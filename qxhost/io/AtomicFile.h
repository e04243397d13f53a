// Writing a whole file so that readers never see half of it: the text goes
// to a temporary file beside the target, which is renamed over the target
// only once it is complete. Every save of the host (scenes, pictures) goes
// through here.
#pragma once

#include <string>
#include <string_view>

namespace qxhost {

// Writes `text` to `path`. On failure the target is untouched, the
// temporary file is removed, and `problem` says what went wrong in a few
// words, without the path (callers name the file).
bool WriteFileAtomically(const std::string& path, std::string_view text, std::string& problem);

}  // namespace qxhost
