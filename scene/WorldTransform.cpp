#include "scene/WorldTransform.h"

#include "scene/DrivenTest.h"
#include "scene/ItemTransform.h"
#include "scene/ParameterQuery.h"

namespace {

// Where a chain takes each item's position, rotation and scale from.
struct ValueSource {
    const ItemInfo3* itemInfo;
    const ChannelInfo* channelInfo;  // null: everything from the parameter query
    DrivenTest driven;
};

// The FromQuery source never asks the driven test.
constexpr DrivenTest QueryOnly{ControlTestVariant::Unset, 0};

// The wanted vectors (Fill* bits) of `item` at `time`; the others, and
// components a short channel group lacks, stay neutral.
ItemTransform ReadValues(const ValueSource& source, ItemId item, double time, TransformReadFlags wanted) {
    ItemTransform t{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}};
    if (source.channelInfo) {
        const DrivenMask driven = ItemDrivenMask(source.itemInfo, item, source.driven);
        ReadItemTransform(source.itemInfo, source.channelInfo, item, time, t,
                          static_cast<TransformReadFlags>(driven) | wanted);
        return t;
    }
    if ((wanted & FillScale) && !IsCamera(item)) t.scale = QueryVector(source.itemInfo, item, ParamScale, time);
    if (wanted & FillRotation) {
        t.rotation = QueryAngles(source.itemInfo, item, ParamRotation, time);
        QuantizeHpb(t.rotation, 0);
    }
    if (wanted & FillPosition) t.position = QueryVector(source.itemInfo, item, ParamPosition, time);
    return t;
}

// The item's pivot rotation (time 0) as it enters a chain; false when it
// does not enter.
bool PivotRotationFactor(const ItemInfo3* itemInfo, ItemId item, Hpb& out) {
    out = QueryAngles(itemInfo, item, ParamPivotRotation, 0.0);
    if (NonZeroMask(out) == 0) return false;
    QuantizeHpb(out, 1);
    return true;
}

Vec3 PivotPosition(const ItemInfo3* itemInfo, ItemId item) {
    return QueryVector(itemInfo, item, ParamPivotPosition, 0.0);
}

// The identity with v's components at elements i, j and k.
Mat4 IdentityWith(const Vec3& v, int i, int j, int k) {
    Mat4 m;
    Mat4Identity(m);
    m.m[i] = v.x;
    m.m[j] = v.y;
    m.m[k] = v.z;
    return m;
}

Mat4 Translation(const Vec3& v) { return IdentityWith(v, 12, 13, 14); }
Mat4 Scaling(const Vec3& v) { return IdentityWith(v, 0, 5, 10); }

// acc = acc × factor.
void Append(Mat4& acc, const Mat4& factor) { Mat4MultiplyAffine(acc, acc, factor); }
void Append(Mat3& acc, const Mat3& factor) { Mat3Multiply(acc, acc, factor); }
// acc = factor × acc.
void Prepend(Mat3& acc, const Mat3& factor) { Mat3Multiply(acc, factor, acc); }

void AppendRotation(Mat4& acc, const Hpb& a) {
    Mat4 r;
    HpbToMat4(r, a);
    Append(acc, r);
}

void AppendRotation(Mat3& acc, const Hpb& a) {
    Mat3 r;
    HpbToMat3(r, a);
    Append(acc, r);
}

// acc = Rinv(a) × acc, Rinv(a) being the inverse of HpbToMat3(a).
void PrependInverseRotation(Mat3& acc, const Hpb& a) {
    Mat3 r;
    HpbToMat3Reversed(r, Hpb{-a.heading, -a.pitch, -a.bank});
    Prepend(acc, r);
}

void WorldPosition(const ValueSource& source, ItemId item, double time, Vec3& out) {
    const ItemInfo3* info = source.itemInfo;
    Mat4 acc;
    Mat4Identity(acc);
    Append(acc, Translation(ReadValues(source, item, time, FillPosition).position));
    for (ItemId p = info->parent(item); p; p = info->parent(p)) {
        const Vec3 pivot = PivotPosition(info, p);
        Append(acc, Translation(Vec3{-pivot.x, -pivot.y, -pivot.z}));
        const bool camera = IsCamera(p);
        const ItemTransform t =
            ReadValues(source, p, time, FillPosition | FillRotation | (camera ? 0 : FillScale));
        if (!camera) Append(acc, Scaling(t.scale));
        if (SignificantMask(t.rotation) != 0) AppendRotation(acc, t.rotation);
        Hpb pivotRotation;
        if (PivotRotationFactor(info, p, pivotRotation)) AppendRotation(acc, pivotRotation);
        Append(acc, Translation(t.position));
    }
    out = Vec3{acc.m[12], acc.m[13], acc.m[14]};
}

void WorldRotation(const ValueSource& source, ItemId item, double time, Mat3& out) {
    Mat3Identity(out);
    for (ItemId p = item; p; p = source.itemInfo->parent(p)) {
        const ItemTransform t = ReadValues(source, p, time, FillRotation);
        if (SignificantMask(t.rotation) != 0) AppendRotation(out, t.rotation);
        Hpb pivotRotation;
        if (PivotRotationFactor(source.itemInfo, p, pivotRotation)) AppendRotation(out, pivotRotation);
    }
}

// The inverse is ... × F(parent) × F(item) with F(p) = Rinv(prot(p)) ×
// Rinv(rot(p)) [× S(scl(p))^-1]. Walking up from the item and putting each
// item's factors on the left gives the same product as building it from
// the root down, without recursion or a stack of the chain.
void InverseWorldRotation(const ValueSource& source, ItemId item, double time, Mat3& out, bool withScale) {
    Mat3Identity(out);
    for (ItemId p = item; p; p = source.itemInfo->parent(p)) {
        const bool scaled = withScale && !IsCamera(p);
        const ItemTransform t = ReadValues(source, p, time, FillRotation | (scaled ? FillScale : 0));
        if (scaled) {
            Mat3 inverseScale = {{SafeReciprocal(t.scale.x), 0.0, 0.0, 0.0, SafeReciprocal(t.scale.y), 0.0, 0.0, 0.0,
                                  SafeReciprocal(t.scale.z)}};
            Prepend(out, inverseScale);
        }
        if (SignificantMask(t.rotation) != 0) PrependInverseRotation(out, t.rotation);
        Hpb pivotRotation;
        if (PivotRotationFactor(source.itemInfo, p, pivotRotation)) PrependInverseRotation(out, pivotRotation);
    }
}

}  // namespace

void WorldPositionFromChannels(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, ItemId item, double time,
                               Vec3& out, const DrivenTest& driven) {
    WorldPosition(ValueSource{itemInfo, channelInfo, driven}, item, time, out);
}

void WorldPositionFromQuery(const ItemInfo3* itemInfo, ItemId item, double time, Vec3& out) {
    WorldPosition(ValueSource{itemInfo, nullptr, QueryOnly}, item, time, out);
}

void WorldRotationFromChannels(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, ItemId item, double time,
                               Mat3& out, const DrivenTest& driven) {
    WorldRotation(ValueSource{itemInfo, channelInfo, driven}, item, time, out);
}

void WorldRotationFromQuery(const ItemInfo3* itemInfo, ItemId item, double time, Mat3& out) {
    WorldRotation(ValueSource{itemInfo, nullptr, QueryOnly}, item, time, out);
}

void InverseWorldRotationFromChannels(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, ItemId item,
                                      double time, Mat3& out, const DrivenTest& driven) {
    InverseWorldRotation(ValueSource{itemInfo, channelInfo, driven}, item, time, out, false);
}

void InverseWorldRotationFromQuery(const ItemInfo3* itemInfo, ItemId item, double time, Mat3& out) {
    InverseWorldRotation(ValueSource{itemInfo, nullptr, QueryOnly}, item, time, out, false);
}

void InverseWorldRotationScaleFromChannels(const ItemInfo3* itemInfo, const ChannelInfo* channelInfo, ItemId item,
                                           double time, Mat3& out, const DrivenTest& driven) {
    InverseWorldRotation(ValueSource{itemInfo, channelInfo, driven}, item, time, out, true);
}

void InverseWorldRotationScaleFromQuery(const ItemInfo3* itemInfo, ItemId item, double time, Mat3& out) {
    InverseWorldRotation(ValueSource{itemInfo, nullptr, QueryOnly}, item, time, out, true);
}
