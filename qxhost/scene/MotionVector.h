// The three motion vectors of an item.
#pragma once

namespace qxhost {

// Position (channels 0-2), rotation (3-5, heading, pitch, bank), scale
// (6-8). Used as an index 0-2.
enum class MotionVector : int { Position = 0, Rotation = 1, Scale = 2 };

inline constexpr int MotionVectorCount = 3;

constexpr int IndexOf(MotionVector vector) { return static_cast<int>(vector); }

}  // namespace qxhost
