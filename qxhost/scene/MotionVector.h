// The three motion vectors of an item and their Item Info parameter codes.
#pragma once

namespace qxhost {

// Position (channels 0-2), rotation (3-5, heading, pitch, bank), scale
// (6-8). Used as an index 0-2.
enum class MotionVector : int { Position = 0, Rotation = 1, Scale = 2 };

inline constexpr int MotionVectorCount = 3;

// The parameter code of the vector: 1 position, 5 rotation, 6 scale.
constexpr int ParamCodeOf(MotionVector vector) {
    return vector == MotionVector::Position ? 1 : vector == MotionVector::Rotation ? 5 : 6;
}

// The vector of a parameter code (1, 5, 6); false for any other code.
constexpr bool MotionVectorOfParamCode(int code, MotionVector& vector) {
    switch (code) {
        case 1: vector = MotionVector::Position; return true;
        case 5: vector = MotionVector::Rotation; return true;
        case 6: vector = MotionVector::Scale; return true;
        default: return false;
    }
}

constexpr int IndexOf(MotionVector vector) { return static_cast<int>(vector); }

}  // namespace qxhost
