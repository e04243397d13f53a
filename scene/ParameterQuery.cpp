/*
 * Asks the host for one three-component parameter through a zeroed local array and repacks it as
 * Vec3 or Hpb.
 */
#include "scene/ParameterQuery.h"

Vec3 QueryVector(const ItemInfo3* itemInfo, ItemId item, int code, double time) {
    double v[3] = {0.0, 0.0, 0.0};
    itemInfo->param(item, code, time, v);
    return Vec3{v[0], v[1], v[2]};
}

Hpb QueryAngles(const ItemInfo3* itemInfo, ItemId item, int code, double time) {
    double v[3] = {0.0, 0.0, 0.0};
    itemInfo->param(item, code, time, v);
    return Hpb{v[0], v[1], v[2]};
}
