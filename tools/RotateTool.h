// The rotate tool QX_cRotate: three rings about the axes of the frame at
// the centre; dragging one turns the selection about its axis in whole
// degrees, keying positions and rotations at the snapshot time.
#pragma once

#include "tools/ToolFrame.h"

inline constexpr int RingCount = 3;
inline constexpr int RingPoints = 40;
inline constexpr int RingHandleCount = RingCount * RingPoints;  // handle h: ring h / 40, point h % 40
inline constexpr int RingPointerPoints = 5;                     // tip, two base corners, tick ends

// The three rings in unit size: point k of ring g at 9k degrees.
void BuildRingGeometry(PointSlot out[RingHandleCount]);

// Per ring: pointer tip (ring point 0), its two base corners, the tick from
// ring point 20 inwards.
extern const Vec3 RingPointerGeometry[RingCount * RingPointerPoints];

// One selected item as the last mouse-down found it.
struct alignas(16) RotateItemSnapshot {
    Vec3 worldPosition;
    ItemId parent;                    // 0 for none
    Vec3 parentWorldPosition;         // only with a parent
    unsigned rotationLocks;           // axis locks of the rotation
    int parentInverseExponent;        // 0 but under scales beyond 2^±400
    Vec3 parentPivotPosition;         // only with a parent; at time 0
    Mat3 worldRotation;
    Mat3 rotationConversion;          // world rotation -> what the item's own H, P, B must give
    Mat3 parentInverseRotationScale;  // only with a parent; × 2^parentInverseExponent
    EnvelopeId envelopes[6];          // position X, Y, Z, heading, pitch, bank
};

struct RotateToolState : ToolFrame {
    PointSlot unitRing[RingHandleCount];
    PointSlot ring[RingHandleCount];  // in the frame
    PointSlot axisEnds[6];            // world; end i and i + 3 span frame axis i
    PointSlot pointers[RingCount * RingPointerPoints];  // in the frame, the active one turned
    int previous[2];                  // drag position at the previous adjust
    int angle;                        // whole degrees since the mouse-down
    int step;                         // 1, or 5 with the constrain bit
};

// One item of a drag step: its channel values after the turn q about
// `centre` (position, then heading, pitch, bank unless a rotation axis is
// locked); returns how many (3 or 6).
int TurnItem(const RotateItemSnapshot& record, const Quat& q, const Vec3& centre, double values[6]);

// Fills a RotateItemSnapshot (exposed for tests and benchmarks).
void FillRotateItemSnapshot(ToolFrame& tool, void* record, ItemId item);
