/*
 * Holds what the transform tools share: creating an instance, taking a snapshot of the selection,
 * placing and labelling handles, and passing the host's callbacks on to a ToolKind. Activate
 * builds the instance and takes a first snapshot; a mouse-down takes a new one. A snapshot fills
 * one record per item, chooses centre and frame, builds the geometry and only then sets `ready`,
 * without which drawing, handles and adjusting are refused. Drag steps compute from those records
 * and key through KeyItem at the snapshot's time, so they do not depend on the result of the step
 * before.
 */
#include "tools/ToolFrame.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "module/Memory.h"
#include "scene/EnvelopeKeys.h"
#include "scene/WorldTransform.h"

// One flag per kind of tool, not per instance: Activate sets it and Release clears it. Draw tests
// it before touching the instance, so a draw call that comes after Release with the old pointer
// returns early.
int RotateToolLive = 0;
int MoveToolLive = 0;
int ScaleToolLive = 0;

namespace {

constexpr int RecordBlock = 16;
constexpr unsigned RefreshFlags = GeneralFlagMotionDrivers | GeneralFlagControllers;
constexpr double LabelOffset = 0.015;
constexpr int NotCreated = 3;

ToolFrame& FrameOf(void* instance) { return *static_cast<ToolFrame*>(instance); }

// Shaft point j (1-9) of an axis: 0.09 less 0.008 per step, in double
// arithmetic, so the table holds exactly what the sums give.
constexpr double ShaftAt(int j) { return 0.09 - 0.008 * (j - 1); }

// The corners lie on the two across axes at this distance, so it is half the square's diagonal,
// not half its side.
constexpr double SquareHalf = 0.00375;

// A point of axis a at u along it; `first` and `second` are the two
// across coordinates, placed so that the square corners follow one another
// around the axis.
constexpr Vec3 AxisPoint(int a, double u, double first, double second) {
    if (a == 0) return Vec3{u, second, first};
    if (a == 1) return Vec3{second, u, first};
    return Vec3{second, first, u};
}

// Handle 0 is the origin; each axis then takes 17 handles: 1-9 on the shaft, 10-13 the square at
// 0.074, 14-17 the square at 0.082. Handle 30 gives a = 29 / 17 = 1 and j = 13, so corner 3 of the
// inner square on axis 1: (-0.00375, 0.074, 0).
constexpr Vec3 AxisHandle(int k) {
    if (k < 1) return Vec3{0.0, 0.0, 0.0};
    const int a = (k - 1) / 17;
    const int j = k - 17 * a;
    if (j <= 9) return AxisPoint(a, ShaftAt(j), 0.0, 0.0);
    const double u = j <= 13 ? ShaftAt(3) : ShaftAt(2);
    const int corner = (j - 10) % 4;
    constexpr double first[4] = {SquareHalf, 0.0, -SquareHalf, 0.0};
    constexpr double second[4] = {0.0, SquareHalf, 0.0, -SquareHalf};
    return AxisPoint(a, u, first[corner], second[corner]);
}

}  // namespace

const std::array<Vec3, AxisHandleCount> AxisHandleGeometry = [] {
    std::array<Vec3, AxisHandleCount> table{};
    for (int k = 0; k < AxisHandleCount; ++k) table[k] = AxisHandle(k);
    return table;
}();

// Colours are picked by adding a ring or axis number to the first index of a group, so each group
// of three must stay together and in order. The rotate groups begin with green, the axis groups
// with red.
const float ToolColours[ToolColourCount][4] = {
    {0.1254902f, 0.87843144f, 0.1254902f, 1.0f},   // rotate bright 0
    {0.94117653f, 0.1254902f, 0.1254902f, 1.0f},   // rotate bright 1
    {0.1254902f, 0.6274510f, 0.94117653f, 1.0f},   // rotate bright 2
    {0.0f, 0.7f, 0.0f, 0.5f},                      // rotate dim 0
    {0.7f, 0.0f, 0.0f, 0.5f},                      // rotate dim 1
    {0.0f, 0.0f, 0.7f, 0.5f},                      // rotate dim 2
    {1.0f, 1.0f, 1.0f, 1.0f},                      // rotate white
    {0.94117653f, 0.1254902f, 0.1254902f, 1.0f},   // axis bright 0
    {0.1254902f, 0.87843144f, 0.1254902f, 1.0f},   // axis bright 1
    {0.1254902f, 0.6274510f, 0.94117653f, 1.0f},   // axis bright 2
    {0.7f, 0.0f, 0.0f, 0.5f},                      // axis dim 0
    {0.0f, 0.7f, 0.0f, 0.5f},                      // axis dim 1
    {0.0f, 0.0f, 0.7f, 0.5f},                      // axis dim 2
    {1.0f, 1.0f, 1.0f, 1.0f},                      // label white
};

// Capacity grows to the next multiple of 16 above count and never shrinks: 17 items give 17 + 16 -
// 1 = 32, and 32 items give 48. The sum is made in 64 bits so that a count near the int limit
// cannot overflow it.
bool GrowItemRecords(ToolFrame& tool, std::size_t recordSize, int count) {
    if (count <= tool.capacity) return true;
    const long long wanted = static_cast<long long>(count) + RecordBlock - count % RecordBlock;
    const std::size_t bytes = static_cast<std::size_t>(wanted) * recordSize;
    void* grown = ReallocateAligned(tool.records, bytes);
    if (!grown) {
        // The old contents need not survive: every record is rewritten.
        FreeAligned(tool.records);
        // Cleared before the second attempt, so that a failure leaves no pointer to freed memory
        // and the zero capacity makes the next snapshot allocate again.
        tool.records = nullptr;
        tool.capacity = 0;
        grown = AllocateAligned(bytes);
        if (!grown) return false;
    }
    tool.records = grown;
    tool.capacity = static_cast<int>(wanted);
    return true;
}

void ChooseCentreAndFrame(ToolFrame& tool) {
    const ToolServices& s = tool.services;
    ItemId item = FindCoordinateItem(s.messages, s.itemInfo);
    if (!item) item = ValidateReferenceItem(s.itemInfo);
    tool.centreItem = item;
    if (!item) {
        UseWorldCoordinates(s.messages, tool.centre, tool.frame, tool.inverseFrame);
        return;
    }
    WorldWalk plain = PlainToolWalk(tool);
    WorldWalk& walk = SnapshotWalk(tool, plain);
    WalkWorldRotation(walk, item, tool.frame);
    // A non-zero result means the matrix could not be inverted directly; the inverse is then taken
    // from the walk, as ScaledItemValues needs one in any case.
    if (Mat3Invert(tool.inverseFrame, tool.frame) != 0) WalkInverseWorldRotation(walk, item, tool.inverseFrame);
    WalkWorldPosition(walk, item, tool.centre);
}

// `ready` is cleared first and set last, so each early return (no interface info, nothing
// selected, no memory for the records) leaves a tool that shows no handles and refuses to adjust.
// The selection is read after the refresh command, not before.
void SnapshotSelection(const ToolKind& kind, ToolFrame& tool) {
    tool.activeGroup = -1;
    tool.ready = false;
    tool.stepFailed = false;
    tool.itemCount = 0;
    if (kind.reset) kind.reset(tool);

    const ToolServices& s = tool.services;
    const auto* info = static_cast<const InterfaceInfo*>(s.globalLookup(s.interfaceInfoName, 0));
    if (!info) return;
    if (info->generalFlags & s.refreshMask & RefreshFlags) s.command(s.refreshCommand);
    const ItemId* items = info->selectedItems;
    if (!items || !items[0]) return;

    int count = 0;
    while (items[count]) ++count;
    if (!GrowItemRecords(tool, kind.recordSize, count)) {
        s.messages->error("err", nullptr);
        return;
    }
    tool.itemCount = count;
    tool.time = info->currentTime;
    {
        WorldWalk walk(s.itemInfo, tool.time);
        // One walk serves all the records and the frame. It lives only in this block, so the
        // pointer has to be cleared before the block ends.
        tool.walk = &walk;
        for (int i = 0; i < count; ++i) kind.fillRecord(tool, ToolRecord(tool, kind.recordSize, i), items[i]);
        ChooseCentreAndFrame(tool);
        tool.walk = nullptr;
    }
    if (kind.buildGeometry) kind.buildGeometry(tool);
    tool.ready = true;
}

void ReadParentSpace(WorldWalk& walk, ItemId parent, Vec3& parentWorldPosition, Vec3& parentPivotPosition,
                     Mat3& parentInverseRotationScale, int& parentInverseExponent) {
    parentPivotPosition = WalkPivotPosition(walk, parent);
    WalkInverseWorldRotationScale(walk, parent, parentInverseRotationScale, parentInverseExponent);
    WalkWorldPosition(walk, parent, parentWorldPosition);
}

// Records are reused without being cleared. For an item with no parent the parent fields keep
// whatever was there, so readers must test `parent` first.
void FillItemSnapshot(ToolFrame& tool, void* record, ItemId item) {
    auto& r = *static_cast<ItemSnapshot*>(record);
    const ToolServices& s = tool.services;
    CollectChannelEnvelopes(s.channelInfo, s.itemInfo->channelGroup(item), r.envelopes, 3);
    WorldWalk plain = PlainToolWalk(tool);
    WorldWalk& walk = SnapshotWalk(tool, plain);
    WalkWorldPosition(walk, item, r.worldPosition);
    r.parent = WalkParent(walk, item);
    if (r.parent)
        ReadParentSpace(walk, r.parent, r.parentWorldPosition, r.parentPivotPosition, r.parentInverseRotationScale,
                        r.parentInverseExponent);
}

// Slot 0 is skipped because the move tool keeps a world position there, not a point in the frame.
void TransformAxisHandles(PointSlot slots[AxisHandleCount], const Mat3& frame) {
    for (int k = 1; k < AxisHandleCount; ++k) Vec3MulMat3(slots[k].p, AxisHandleGeometry[k], frame);
}

// Returns the length really stored, where vsnprintf gives the length wanted: a 12-character text
// in a buffer of 8 is cut and answers 7.
int FormatToolLabel(char* buffer, std::size_t size, const char* format, ...) {
    if (size == 0) return 0;
    va_list args;
    va_start(args, format);
    const int wanted = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (wanted < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<std::size_t>(wanted) < size ? wanted : static_cast<int>(size - 1);
}

void DrawToolLabel(const DrawAccess& access, const Vec3& anchor, const char* text) {
    access.setColour(access.context, ToolColours[LabelWhite]);
    const double at[3] = {anchor.x + LabelOffset, anchor.y + LabelOffset, anchor.z + LabelOffset};
    access.text(access.context, at, text, 0, 2);
}

// The buffer carries the preset in and the adjusted scale out. Picking uses this function and
// drawing uses HandleScaleByDraw; both need the same preset and point, or handles would be picked
// away from where they are drawn.
HandleScale HandleScaleByView(const ToolFrame& tool, HandleScale preset, int view, const Vec3& at) {
    double buffer[2] = {preset.base, preset.scale};
    tool.services.scaleByView(buffer, tool.services, view, at);
    return HandleScale{buffer[0], buffer[1]};
}

HandleScale HandleScaleByDraw(const ToolFrame& tool, HandleScale preset, const DrawAccess& access, const Vec3& at) {
    double buffer[2] = {preset.base, preset.scale};
    tool.services.scaleByDraw(buffer, tool.services, &access, at);
    return HandleScale{buffer[0], buffer[1]};
}

bool KeyItem(const ToolFrame& tool, const EnvelopeId* envelopes, const double* values, int count) {
    return WriteEnvelopeKeys(tool.services.envelopes, tool.time, envelopes, values, count);
}

// Reports once per snapshot: a drag can fail at every step, and the flag holds back further
// messages until the next mouse-down.
void ReportFailedStep(ToolFrame& tool) {
    if (tool.stepFailed) return;
    tool.stepFailed = true;
    tool.services.messages->error("err", nullptr);
}

namespace toolframe {

// Each failure frees what was obtained so far and leaves the local record and the live flag
// untouched. The first one reports through the raw lookup because no message service is bound yet.
// An empty selection is not a failure: the tool is created and waits, not ready.
int Activate(const ToolKind& kind, GlobalLookup global, void* localRecord, const ToolCallbackTable& table) {
    auto* tool = static_cast<ToolFrame*>(AllocateAligned(kind.instanceSize));
    if (!tool) {
        ReportError(global);
        return NotCreated;
    }
    std::memset(static_cast<void*>(tool), 0, kind.instanceSize);
    tool->services.globalLookup = global;
    if (BindToolServices(tool->services) != 0) {
        FreeAligned(tool);
        return NotCreated;
    }
    tool->capacity = RecordBlock;
    tool->records = AllocateAligned(kind.recordSize * RecordBlock);
    if (!tool->records) {
        tool->services.messages->error("err", nullptr);
        FreeAligned(tool);
        return NotCreated;
    }
    // Must precede the snapshot, whose geometry step may use what setup prepares, such as the
    // rotate tool's unit rings.
    if (kind.setup) kind.setup(*tool);
    SnapshotSelection(kind, *tool);
    *kind.live = 1;
    auto* local = static_cast<ToolLocal*>(localRecord);
    local->instance = tool;
    *local->callbacks = table;
    return 0;
}

void Release(const ToolKind& kind, void* instance) {
    if (instance) {
        // The records go first, since their pointer is stored in the instance.
        FreeAligned(FrameOf(instance).records);
        FreeAligned(instance);
    }
    *kind.live = 0;
}

void Draw(const ToolKind& kind, void* instance, const DrawAccess* access) {
    if (!*kind.live || !instance || !access) return;
    ToolFrame& tool = FrameOf(instance);
    if (!tool.ready || tool.services.viewportInfo->type(access->view) == 0) return;
    kind.draw(tool, *access);
}

int Count(const ToolKind& kind, void* instance) {
    return instance && FrameOf(instance).ready ? kind.handleCount : 0;
}

int Handle(const ToolKind& kind, void* instance, const ToolEvent* event, int handle, double out[3]) {
    if (!instance || !event || !out || !FrameOf(instance).ready) return 0;
    const int answer = kind.handle(FrameOf(instance), *event, handle, out);
    // Far geometry can overflow the placement: the host cannot use a handle it cannot place.
    if (answer > 0 && !(std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]))) {
        out[0] = out[1] = out[2] = 0;
        return 0;
    }
    return answer;
}

int Adjust(const ToolKind& kind, void* instance, const ToolEvent* event, int handle) {
    if (!instance || !event || !FrameOf(instance).ready) return -1;
    return kind.adjust(FrameOf(instance), *event, handle);
}

int Down(const ToolKind& kind, void* instance, const ToolEvent* event) {
    if (!instance) return 0;
    ToolFrame& tool = FrameOf(instance);
    // The modifier is stored before the snapshot, whose reset must therefore not clear it. Without
    // an event the earlier choice stays in force.
    if (kind.mouseDown && event) kind.mouseDown(tool, *event);
    SnapshotSelection(kind, tool);
    return 0;
}

const char* Help(void*, const ToolEvent*) { return ""; }

int Dirty(void*) { return 1; }

int Start(void*, const ToolEvent*) { return 0; }

void Move(void*, const ToolEvent*) {}

void Up(void*, const ToolEvent*) {}

void Event(void* instance, int code) {
    if (instance && code == 0) FrameOf(instance).services.command("Refresh");
}

void* Panel(void*) { return nullptr; }

}  // namespace toolframe
