// The rotate tool: its rings, its per-item record and its callbacks on the
// tool frame.
#include "tools/RotateTool.h"


#include "module/Servers.h"
#include "module/TextFormat.h"
#include "scene/EnvelopeKeys.h"
#include "scene/ParameterQuery.h"
#include "scene/WorldTransform.h"

namespace {

constexpr double RadiansPerDegree = 0.017453292519943295;
constexpr unsigned AllRotationAxes = 7;
constexpr int ConstrainedStep = 5;
constexpr int FreeStep = 1;

// sin and cos of 9k degrees, k = 0-19, as the nearest doubles.
constexpr double Q[10] = {0.0,
                          0.15643446504023087,
                          0.30901699437494745,
                          0.4539904997395468,
                          0.5877852522924731,
                          0.7071067811865476,
                          0.8090169943749475,
                          0.8910065241883679,
                          0.9510565162951535,
                          0.9876883405951378};
// Only half a turn is tabulated, because BuildRingGeometry gets points 20-39 by negating points
// 0-19. The values run back through Q after the 1.0: entry 15 is Q[5], the sine of 135 degrees.
constexpr double RingSin[20] = {Q[0], Q[1], Q[2], Q[3], Q[4], Q[5], Q[6], Q[7], Q[8], Q[9],
                                1.0,  Q[9], Q[8], Q[7], Q[6], Q[5], Q[4], Q[3], Q[2], Q[1]};
constexpr double RingCos[20] = {1.0,   Q[9],  Q[8],  Q[7],  Q[6],  Q[5],  Q[4],  Q[3],  Q[2],  Q[1],
                                0.0,   -Q[1], -Q[2], -Q[3], -Q[4], -Q[5], -Q[6], -Q[7], -Q[8], -Q[9]};
// RingPointerGeometry puts its pointer tips at these same distances, so a radius changed here must
// be changed there as well.
constexpr double RingRadius[RingCount] = {0.071, 0.082, 0.06};

RotateToolState& State(ToolFrame& tool) { return static_cast<RotateToolState&>(tool); }

// Vectors multiply matrices from the left, so row r is where unit axis r lands: for the tool
// frame, the world direction of frame axis r.
Vec3 Row(const Mat3& m, int r) { return Vec3{m.m[3 * r], m.m[3 * r + 1], m.m[3 * r + 2]}; }

void SetRow(Mat3& m, int r, const Vec3& v) {
    m.m[3 * r] = v.x;
    m.m[3 * r + 1] = v.y;
    m.m[3 * r + 2] = v.z;
}

Vec3 Add(const Vec3& a, const Vec3& b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }

// Runs once, before the first snapshot: the unit rings do not depend on the selection, and
// BuildGeometry needs them in place.
void Setup(ToolFrame& tool) {
    RotateToolState& t = State(tool);
    BuildRingGeometry(t.unitRing);
    t.step = FreeStep;
}

// SnapshotSelection calls this first, so each drag counts its angle from zero. `step` must stay
// untouched here, as MouseDown has set it just before.
void Reset(ToolFrame& tool) {
    RotateToolState& t = State(tool);
    t.angle = 0;
    t.previous[0] = 0;
    t.previous[1] = 0;
}

// Needs the snapshot's records, centre and frame, and at least one item; SnapshotSelection returns
// early on an empty selection. The axis lines reach as far from the centre as the last selected
// item, and shrink to a point if it sits there.
void BuildGeometry(ToolFrame& tool) {
    RotateToolState& t = State(tool);
    const auto* last = static_cast<const RotateItemSnapshot*>(ToolRecord(tool, sizeof(RotateItemSnapshot),
                                                                         tool.itemCount - 1));
    const Vec3 d = Sub(last->worldPosition, t.centre);
    const double r = Vec3Length(d);
    const Vec3 ends[6] = {{r, 0, 0}, {0, r, 0}, {0, 0, r}, {-r, 0, 0}, {0, -r, 0}, {0, 0, -r}};
    for (int i = 0; i < 6; ++i) {
        Vec3MulMat3(t.axisEnds[i].p, ends[i], t.frame);
        // The ends become world points here, while rings and pointers stay relative to the centre,
        // which PlaceHandle is given later together with the view's scale.
        t.axisEnds[i].p = Add(t.axisEnds[i].p, t.centre);
    }
    for (int k = 0; k < RingHandleCount; ++k) Vec3MulMat3(t.ring[k].p, t.unitRing[k].p, t.frame);
    for (int k = 0; k < RingCount * RingPointerPoints; ++k)
        Vec3MulMat3(t.pointers[k].p, RingPointerGeometry[k], t.frame);
}

void MouseDown(ToolFrame& tool, const ToolEvent& event) {
    State(tool).step = (event.flags & ToolEventConstrain) ? ConstrainedStep : FreeStep;
}

int Handle(ToolFrame& tool, const ToolEvent& event, int h, double out[3]) {
    if (h < 0 || h >= RingHandleCount) return 0;
    RotateToolState& t = State(tool);
    const HandleScale s = HandleScaleByView(t, RotateHandlePreset, event.view, t.centre);
    const Vec3 p = PlaceHandle(t.ring[h].p, s, t.centre);
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    // Zero is the answer for no handle, so the result is shifted by one: handle 0 answers 1,
    // handle 119 answers 120.
    return h + 1;
}

// Each event that moves adds one step to the angle, whatever the distance; the larger of the two
// movements gives only the sign, and dy wins a tie. From (100, 100) to (103, 98), dx is 3 and dy
// is 2, so the angle grows by 1, or by 5 when constrained. The total angle is applied to the
// mouse-down records, not to the previous result, so rounding does not build up over a drag.
int Adjust(ToolFrame& tool, const ToolEvent& event, int h) {
    if (h < 0 || h >= RingHandleCount) return -1;
    RotateToolState& t = State(tool);
    // In 64 bits: positions far apart must not overflow the difference.
    const long long dx = static_cast<long long>(event.position[0]) - t.previous[0];
    t.previous[0] = event.position[0];
    t.activeGroup = h / RingPoints;
    const long long dy = static_cast<long long>(t.previous[1]) - event.position[1];
    t.previous[1] = event.position[1];
    const long long d = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy) ? dx : dy;
    // No movement leaves the keys as they are, but the ring is already marked active for the next
    // draw.
    if (d == 0) return h;
    t.angle += d < 0 ? -t.step : t.step;

    const int g = t.activeGroup;
    Quat q;
    QuatFromAxisAngle(q, Row(t.frame, g), t.angle * RadiansPerDegree);
    for (int j = 0; j < RingPointerPoints; ++j) {
        const int k = RingPointerPoints * g + j;
        Vec3 p;
        // Starts from the constant geometry each time, as the angle is a total. Turning about the
        // origin is enough because these points are relative to the centre.
        Vec3MulMat3(p, RingPointerGeometry[k], t.frame);
        QuatRotateVec3(t.pointers[k].p, p, q);
    }

    auto* records = static_cast<const RotateItemSnapshot*>(t.records);
    bool keyed = true;
    for (int i = 0; i < t.itemCount; ++i) {
        double values[6];
        const int count = TurnItem(records[i], q, t.centre, values);
        // One failed item does not stop the others from being keyed. `count` limits the call to
        // the values TurnItem has filled.
        keyed &= KeyItem(t, records[i].envelopes, values, count);
    }
    if (!keyed) ReportFailedStep(t);
    t.services.postAdjust(t.services.command);
    return h;
}

// Frame geometry at the view's scale about the centre, as the draw
// operations take points.
void Place(const PointSlot* points, int count, HandleScale s, const Vec3& centre, double out[][3]) {
    for (int j = 0; j < count; ++j) {
        const Vec3 v = PlaceHandle(points[j].p, s, centre);
        out[j][0] = v.x;
        out[j][1] = v.y;
        out[j][2] = v.z;
    }
}

void Draw(ToolFrame& tool, const DrawAccess& a) {
    RotateToolState& t = State(tool);
    void* context = a.context;
    if (t.activeGroup >= 0) {
        char text[RotateLabelSize];
        FormatDecimal(t.angle, text, FormatTerminate);
        a.setColour(context, ToolColours[RotateWhite]);
        const double at[3] = {t.centre.x + 0.015, t.centre.y + 0.015, t.centre.z + 0.015};
        a.text(context, at, text, 0, 2);
        a.setColour(context, ToolColours[RotateBright0 + t.activeGroup]);
        a.setPattern(context, 1);
        for (int i = 0; i < 3; ++i) {
            const Vec3& from = t.axisEnds[i].p;
            const Vec3& to = t.axisEnds[i + 3].p;
            const double f[3] = {from.x, from.y, from.z};
            const double e[3] = {to.x, to.y, to.z};
            a.line(context, f, e, 0);
        }
    }
    const HandleScale s = HandleScaleByDraw(t, RotateHandlePreset, a, t.centre);
    for (int g = RingCount - 1; g >= 0; --g) {
        double p[RingPoints][3];
        Place(&t.ring[RingPoints * g], RingPoints, s, t.centre, p);
        double tip[RingPointerPoints][3];
        Place(&t.pointers[RingPointerPoints * g], RingPointerPoints, s, t.centre, tip);
        const int colour = g == t.activeGroup ? RotateBright0 + g : RotateDim0 + g;
        a.setColour(context, ToolColours[colour]);
        a.setPattern(context, 0);
        for (int j = 0; j + 1 < RingPoints; ++j) a.line(context, p[j], p[j + 1], 0);
        a.line(context, p[0], p[RingPoints - 1], 0);
        a.line(context, tip[3], tip[4], 0);
        a.triangle(context, tip[0], tip[1], tip[2], 0);
    }
}

// Adjust walks the records as a plain RotateItemSnapshot array, so the record size given here has
// to be the size of that type.
const ToolKind RotateKind = {
    sizeof(RotateToolState),
    sizeof(RotateItemSnapshot),
    &RotateToolLive,
    RingHandleCount,
    Setup,
    Reset,
    FillRotateItemSnapshot,
    BuildGeometry,
    MouseDown,
    Draw,
    Handle,
    Adjust,
};

}  // namespace

// Each tip equals point 0 of its ring, on z for rings 0 and 1 and on y for ring 2. Base corners
// and inner tick ends lie 0.0105 further in, as in 0.071 - 0.0105 = 0.0605.
const Vec3 RingPointerGeometry[RingCount * RingPointerPoints] = {
    {0, 0, 0.071}, {0, 0.005, 0.06049999999999999}, {0, -0.005, 0.06049999999999999},
    {0, 0, -0.071}, {0, 0, -0.06049999999999999},
    {0, 0, 0.082}, {0.005, 0, 0.07150000000000001}, {-0.005, 0, 0.07150000000000001},
    {0, 0, -0.082}, {0, 0, -0.07150000000000001},
    {0, 0.06, 0}, {0.005, 0.049499999999999995, 0}, {-0.005, 0.049499999999999995, 0},
    {0, -0.06, 0}, {0, -0.049499999999999995, 0},
};

// Ring g lies in the plane across axis g, so its coordinate g is zero. Negating a point gives the
// one half a turn on: on ring 0, point 10 is (0, 0.071, 0) and point 30 is (0, -0.071, 0).
void BuildRingGeometry(PointSlot out[RingHandleCount]) {
    for (int g = 0; g < RingCount; ++g) {
        const double r = RingRadius[g];
        for (int k = 0; k < RingPoints / 2; ++k) {
            const double s = RingSin[k] * r;
            const double c = RingCos[k] * r;
            Vec3 p = g == 0 ? Vec3{0.0, s, c} : g == 1 ? Vec3{s, 0.0, c} : Vec3{s, c, 0.0};
            out[RingPoints * g + k].p = p;
            out[RingPoints * g + k + RingPoints / 2].p = Vec3{-p.x, -p.y, -p.z};
        }
    }
}

int TurnItem(const RotateItemSnapshot& r, const Quat& q, const Vec3& centre, double values[6]) {
    Vec3 w;
    QuatRotateVec3(w, Sub(r.worldPosition, centre), q);
    const Vec3 local = LocalFromWorld(r, Add(w, centre));
    values[0] = local.x;
    values[1] = local.y;
    values[2] = local.z;
    // One locked axis drops all three angles. values[3] to values[5] then stay unset, and the
    // returned 3 tells the caller so.
    if (r.rotationLocks != 0) return 3;
    Mat3 turned;
    for (int row = 0; row < 3; ++row) {
        Vec3 v;
        QuatRotateVec3(v, Row(r.worldRotation, row), q);
        SetRow(turned, row, v);
    }
    // Order matters: the world turn comes first, then the conversion out of the parent's rotation
    // and the pivot rotation. The output is also an input, so Mat3Multiply has to allow that.
    Mat3Multiply(turned, turned, r.rotationConversion);
    Mat3NormalizeRows(turned);
    Hpb angles;
    Mat3ToHpb(angles, turned, 1);
    values[3] = angles.heading;
    values[4] = angles.pitch;
    values[5] = angles.bank;
    return 6;
}

void FillRotateItemSnapshot(ToolFrame& tool, void* record, ItemId item) {
    auto& r = *static_cast<RotateItemSnapshot*>(record);
    const ItemInfo3* info = tool.services.itemInfo;
    CollectChannelEnvelopes(tool.services.channelInfo, info->channelGroup(item), r.envelopes, 6);
    WorldWalk plain = PlainToolWalk(tool);
    WorldWalk& walk = SnapshotWalk(tool, plain);
    // The parent's inverses, asked below, are composed on the way.
    WalkWorldRotationAndPosition(walk, item, r.worldRotation, r.worldPosition, true);

    Hpb pivot = QueryAngles(info, item, ParamPivotRotation, 0.0);
    const bool hasPivot = NonZeroMask(pivot) != 0;
    Mat3 unpivot;
    if (hasPivot) {
        QuantizeHpb(pivot, 1);
        // The inverse of a product is the inverses in reverse order, hence the negated angles and
        // the reversed composition. Without a pivot rotation `unpivot` stays unset, so each later
        // use has to be guarded by hasPivot.
        HpbToMat3Reversed(unpivot, Hpb{-pivot.heading, -pivot.pitch, -pivot.bank});
    }
    r.rotationLocks = info->axisLocks(item, ParamRotation) & AllRotationAxes;
    r.parent = WalkParent(walk, item);
    if (r.parent) {
        r.parentPivotPosition = WalkPivotPosition(walk, r.parent);
        WalkInverseWorldRotations(walk, r.parent, r.rotationConversion, r.parentInverseRotationScale,
                                  r.parentInverseExponent);
        if (hasPivot) Mat3Multiply(r.rotationConversion, r.rotationConversion, unpivot);
        WalkWorldPosition(walk, r.parent, r.parentWorldPosition);
    } else if (hasPivot) {
        r.rotationConversion = unpivot;
    } else {
        Mat3Identity(r.rotationConversion);
    }
}

int ActivateRotateTool(int, GlobalLookup global, void* local, void*) { return ActivateToolKind<RotateKind>(global, local); }
