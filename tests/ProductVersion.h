// The product's version as the tree's VERSION file holds it (MAJOR.MINOR.PATCH),
// so that the tests of everything that shows it follow a change of that file.
#pragma once

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

namespace qxtest {

inline std::string ProductVersion() {
    std::ifstream in(std::string(QX_SOURCE_DIR) + "/VERSION");
    std::string line;
    std::getline(in, line);
    return line;
}

// The four numbers of the Windows version resource: MAJOR, MINOR, PATCH, 0.
inline std::array<unsigned, 4> ProductVersionQuad() {
    std::array<unsigned, 4> quad{0, 0, 0, 0};
    std::sscanf(ProductVersion().c_str(), "%u.%u.%u", &quad[0], &quad[1], &quad[2]);
    return quad;
}

}  // namespace qxtest
