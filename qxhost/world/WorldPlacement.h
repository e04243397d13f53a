// The host's own world placement of items, composed from the values its
// Item Info parameter query reports (motion overrides included) and the
// host's hierarchy rule, independently of the module's code:
//   a point q of item i reaches its parent's space as
//   (q - pivot) * S(scale) * R(rotation) * R(pivot rotation) + position
// (row vectors; R of heading, pitch, bank turns bank first, then pitch,
// then heading; a camera has no scale), and so on up the parents.
#pragma once

#include <array>

#include "qxhost/scene/Scene.h"

namespace qxhost {

// Rows are the item's axes in world space.
using AxisRows = std::array<double, 9>;

// World position of the item's pivot point at `time` (seconds).
Triple WorldPosition(const Scene& scene, const Item& item, double time);

// The item's world rotation at `time`: its axes (rotation and pivot
// rotation, and those of every parent) in world space, without scale.
AxisRows WorldRotation(const Scene& scene, const Item& item, double time);

// The rotation of heading, pitch, bank (radians) as axis rows.
AxisRows RotationRows(const Triple& hpb);

}  // namespace qxhost
