/*
 * Composes an item's world position and rotation by climbing from the item to its root, one parent
 * per step. Vectors are rows, so in a product the left factor acts first and a parent's factors go
 * on the right. Values are evaluated from the item parameters at the given time, and nothing is
 * kept between calls. A parent the scene lookup answers with null ends the climb, as if the item
 * had no parent.
 */
#include "qxhost/world/WorldPlacement.h"

#include <cmath>

#include "qxhost/scene/ItemParameters.h"

namespace qxhost {

namespace {

// Deeper chains than this cannot come from a scene (parents are checked
// for cycles); the bound only keeps a damaged scene from looping.
constexpr int MaxDepth = 100000;

AxisRows Multiply(const AxisRows& a, const AxisRows& b) {
    AxisRows out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
    return out;
}

Triple Apply(const Triple& v, const AxisRows& m) {
    return {v[0] * m[0] + v[1] * m[3] + v[2] * m[6], v[0] * m[1] + v[1] * m[4] + v[2] * m[7],
            v[0] * m[2] + v[1] * m[5] + v[2] * m[8]};
}

// The item's own axes in its parent's space: R(rotation) * R(pivot rotation).
AxisRows LocalRows(const Item& item, double time) {
    return Multiply(RotationRows(ParameterValue(item, ParamRotation, time)),
                    RotationRows(ParameterValue(item, ParamPivotRotation, time)));
}

}  // namespace

// With only a heading of 90 degrees the rows become (0, 0, -1), (0, 1, 0), (1, 0, 0): the item's Z
// axis points along its parent's X.
AxisRows RotationRows(const Triple& hpb) {
    double ch = std::cos(hpb[0]), sh = std::sin(hpb[0]);
    double cp = std::cos(hpb[1]), sp = std::sin(hpb[1]);
    double cb = std::cos(hpb[2]), sb = std::sin(hpb[2]);
    AxisRows bank{cb, sb, 0, -sb, cb, 0, 0, 0, 1};
    AxisRows pitch{1, 0, 0, 0, cp, sp, 0, -sp, cp};
    AxisRows heading{ch, 0, -sh, 0, 1, 0, sh, 0, ch};
    return Multiply(Multiply(bank, pitch), heading);
}

Triple WorldPosition(const Scene& scene, const Item& item, double time) {
    // This is already in the parent's space; the item's own pivot, scale and rotation do not
    // enter.
    Triple p = ParameterValue(item, ParamPosition, time);
    const Item* parent = item.Parent() ? scene.FindItem(item.Parent()) : nullptr;
    for (int depth = 0; parent && depth < MaxDepth; ++depth) {
        Triple pivot = ParameterValue(*parent, ParamPivotPosition, time);
        // For a child at x = 3 under an unrotated parent with pivot x = 1, scale 2 and position x
        // = 10, the step gives (3 - 1) * 2 + 10 = 14.
        Triple q{p[0] - pivot[0], p[1] - pivot[1], p[2] - pivot[2]};
        if (parent->Kind() != ItemKind::Camera) {
            Triple s = ParameterValue(*parent, ParamScale, time);
            q = {q[0] * s[0], q[1] * s[1], q[2] * s[2]};
        }
        q = Apply(q, LocalRows(*parent, time));
        Triple position = ParameterValue(*parent, ParamPosition, time);
        p = {q[0] + position[0], q[1] + position[1], q[2] + position[2]};
        parent = parent->Parent() ? scene.FindItem(parent->Parent()) : nullptr;
    }
    return p;
}

AxisRows WorldRotation(const Scene& scene, const Item& item, double time) {
    AxisRows rows = LocalRows(item, time);
    const Item* parent = item.Parent() ? scene.FindItem(item.Parent()) : nullptr;
    for (int depth = 0; parent && depth < MaxDepth; ++depth) {
        rows = Multiply(rows, LocalRows(*parent, time));
        parent = parent->Parent() ? scene.FindItem(parent->Parent()) : nullptr;
    }
    return rows;
}

}  // namespace qxhost
