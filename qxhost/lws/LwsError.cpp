/*
 * Puts file, line and problem into one line of text.
 */
#include "qxhost/lws/LwsError.h"

namespace qxhost {

std::string LwsError::Text() const {
    if (line > 0) return file + ":" + std::to_string(line) + ": " + problem;
    return file + ": " + problem;
}

}  // namespace qxhost
