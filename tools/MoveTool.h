// The move tools QX_cMove and QX_vMove: three arrows at the last selected
// item along the axes of a frame; dragging one moves the selection along
// its axis (or, with constrain, across it), keying positions at the
// snapshot time.
#pragma once

#include "tools/ToolFrame.h"

struct MoveToolState : ToolFrame {
    PointSlot slots[AxisHandleCount];  // 0: handle origin (world); 1-51: handles in the frame
    Vec3 labelValues;
    int constrain;
    int variant;  // 0 QX_cMove, 1 QX_vMove
    const char* labelFormat;
};

// The channel values that put the item of `record` at its snapshot
// position moved by the world vector v.
void MovedItemValues(const ItemSnapshot& record, const Vec3& v, double values[3]);
