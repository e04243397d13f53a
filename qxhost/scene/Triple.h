// Three doubles: x, y, z or heading, pitch, bank.
#pragma once

#include <array>

namespace qxhost {

// Laid out as double[3], so `.data()` can be handed to the host services.
using Triple = std::array<double, 3>;

}  // namespace qxhost
