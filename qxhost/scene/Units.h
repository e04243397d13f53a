// Angle units: the scene files, the scripts and the pivot commands give
// some angles in degrees; channels and the services hold radians.
#pragma once

namespace qxhost {

inline constexpr double DegreesToRadians = 3.14159265358979323846 / 180.0;

}  // namespace qxhost
