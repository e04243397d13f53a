// The target command's parts, for tests.
#pragma once

#include "math/Math.h"
#include "module/HostBinding.h"

// Where the panel's buttons take the target from, in world coordinates.
struct TargetSources {
    Vec3 memory;      // the clipboard's world position
    Vec3 reference;   // the memorized item's, or the origin
    Vec3 coordinate;  // the coordinate item's, or the origin
};

// Shows the panel "TargetingPos" with `target` in its fields. Non-zero when
// the user confirmed; `target` then holds the fields. 0, target unchanged,
// when the panel service is missing, the panel or one of its controls
// cannot be made, or the user cancelled.
int RunTargetPanel(GlobalLookup global, Vec3& target, const TargetSources& sources);

// Keys heading and pitch of items[count - 1] ... items[0] so that each
// item's +Z axis points at `target`, leaving locked angles and bank alone.
// An item at the target is not keyed.
void AimItemsAtTarget(const HostServices& services, const ItemId* items, const Vec3& target, int count,
                      const DrivenTest& driven);
