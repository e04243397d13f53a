// The scale-positions tool QX_sMove: three boxes at the centre along the
// axes of the frame; dragging one stretches the selected items' offsets
// from the centre along its axis (or, with constrain, along the other
// two), keying positions at the snapshot time.
#pragma once

#include "tools/ToolFrame.h"

struct ScaleToolState : ToolFrame {
    PointSlot slots[AxisHandleCount];  // 1-51: handles in the frame; 0 unused
    double factor;                     // of the last drag step; 0 after a snapshot
    int constrain;
};

// The factor of a drag `along` the picked axis in frame units: 1 + along,
// rounded to a whole number of ten-thousandths, halves to even.
double ScaleFactorOfDrag(double along);

// The channel values of the item of `record` with its offset from the
// centre stretched by s along the frame's axes.
void ScaledItemValues(const ItemSnapshot& record, const Vec3& centre, const Mat3& frame, const Mat3& inverseFrame,
                      const Vec3& s, double values[3]);
