// An error found reading or writing a scene file.
#pragma once

#include <string>

namespace qxhost {

struct LwsError {
    std::string file;     // as given to the reader or writer
    int line = 0;         // 1-based; 0 when no line applies (a write failure)
    std::string problem;  // what is wrong, in a few words

    // "FILE:LINE: PROBLEM" (or "FILE: PROBLEM" without a line).
    std::string Text() const;
};

}  // namespace qxhost
