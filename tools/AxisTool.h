// What the move and scale tools share beyond the frame: the axis a handle
// picks, the colour of each axis while dragging, and drawing by Vec3.
#pragma once

#include "tools/ToolFrame.h"

// Handles 1-51 exist; 0 is counted but is never a handle, and a number
// outside 1-51 is no handle either: absent, and a drag on it refused.
inline bool IsAxisHandle(int handle) { return handle >= 1 && handle < AxisHandleCount; }

// 1-17 X, 18-34 Y, 35-51 Z.
inline int AxisOfHandle(int handle) { return handle > 34 ? 2 : handle > 17 ? 1 : 0; }

// The handle callback of both tools: handle `handle` of `slots` at view
// scale about `origin`, the point the handles are placed at.
inline int PlaceAxisHandle(const ToolFrame& tool, const PointSlot* slots, const Vec3& origin, const ToolEvent& event,
                           int handle, double out[3]) {
    if (!IsAxisHandle(handle)) return 0;
    const Vec3 at =
        PlaceHandle(slots[handle].p, HandleScaleByView(tool, AxisHandlePreset, event.view, origin), origin);
    out[0] = at.x;
    out[1] = at.y;
    out[2] = at.z;
    return handle + 1;
}

// The event's drag displacement in frame coordinates.
inline Vec3 DragInFrame(const ToolFrame& tool, const ToolEvent& event) {
    Vec3 l;
    Vec3MulMat3(l, Vec3{event.displacement[0], event.displacement[1], event.displacement[2]}, tool.inverseFrame);
    return l;
}

// Dim unless dragging: then the axis dragged is bright, or, with
// constrain, the two it moves along are.
inline ToolColour AxisColour(int axis, int activeAxis, bool constrain) {
    const bool bright = activeAxis >= 0 && ((axis == activeAxis) != constrain);
    return static_cast<ToolColour>((bright ? AxisBright0 : AxisDim0) + axis);
}

inline void DrawLine(const DrawAccess& access, const Vec3& a, const Vec3& b) {
    const double p[3] = {a.x, a.y, a.z}, q[3] = {b.x, b.y, b.z};
    access.line(access.context, p, q, 0);
}

// Starts drawing axis `axis`: its colour, a solid pattern, and the line
// from `from` (where the handles are placed) to its end.
inline void DrawAxisLine(const DrawAccess& access, int axis, int activeAxis, bool constrain, const Vec3& from,
                         const Vec3& to) {
    access.setColour(access.context, ToolColours[AxisColour(axis, activeAxis, constrain)]);
    access.setPattern(access.context, 0);
    DrawLine(access, from, to);
}

inline void DrawTriangle(const DrawAccess& access, const Vec3& a, const Vec3& b, const Vec3& c) {
    const double p[3] = {a.x, a.y, a.z}, q[3] = {b.x, b.y, b.z}, r[3] = {c.x, c.y, c.z};
    access.triangle(access.context, p, q, r, 0);
}

inline void DrawQuad(const DrawAccess& access, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    const double p[3] = {a.x, a.y, a.z}, q[3] = {b.x, b.y, b.z}, r[3] = {c.x, c.y, c.z}, s[3] = {d.x, d.y, d.z};
    access.quad(access.context, p, q, r, s, 0);
}
