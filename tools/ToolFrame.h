// The frame every tool stands on: activation, the thirteen callbacks, the
// selection snapshot and its record array, centre and frame, handle scale,
// labels, colours and the axis-handle table.
//
// How a tool plugs in:
//   1. Its instance record derives from ToolFrame (first and only base) and
//      adds the tool's own state; its per-item record is alignas(16).
//   2. It defines one ToolKind: sizes, live flag, handle count, and the
//      worker's hooks (setup, resets, record fill, geometry, mouse-down,
//      draw, handle, adjust). The frame calls them at the right moments and
//      guards them (ready, live flag, drawn view), so a hook only does the
//      tool's own work.
//   3. Its activation is `return ActivateToolKind<Kind>(global, local);`,
//      which fills all thirteen slots of the host's callback table.
// The frame owns allocation and release of the instance and the records,
// the growth rule, the refresh rule, the messages of every failure and the
// live flag; a worker never allocates.
#pragma once

#include <array>
#include <cstddef>

#include "math/Math.h"
#include "module/HostBinding.h"
#include "module/host/Tool.h"
#include "scene/WorldTransform.h"

// A point of tool geometry in its own 16-byte aligned slot.
struct alignas(16) PointSlot {
    Vec3 p;
};

// The members every tool instance has.
struct ToolFrame {
    ToolServices services;
    void* records;       // per-item records, 16-byte aligned, owned
    int itemCount;       // records filled by the last snapshot
    int capacity;        // records the array holds (0 with no array)
    double time;         // Interface Info current time at the last snapshot
    Vec3 centre;         // world
    ItemId centreItem;   // the item centre and frame came from; 0 for the world
    Mat3 frame;          // local to world; row r is axis r
    Mat3 inverseFrame;   // world to local
    int activeGroup;     // ring or axis being dragged, 0-2, or -1
    bool ready;          // the last snapshot completed
    WorldWalk* walk;     // the snapshot's world walks while it is taken, else null
    bool stepFailed;     // a drag step since the last snapshot could not key (or refused): "err" shown
};

// The walk a record fill or the centre uses: the snapshot's, or outside a
// snapshot `plain`, made by PlainToolWalk.
inline WorldWalk PlainToolWalk(const ToolFrame& tool) {
    return WorldWalk::Plain(tool.services.itemInfo, nullptr, tool.time, DrivenTest{});
}
inline WorldWalk& SnapshotWalk(ToolFrame& tool, WorldWalk& plain) { return tool.walk ? *tool.walk : plain; }

// One tool kind: what the frame needs to know of the tool, and its worker.
// Hooks marked optional may be null.
struct ToolKind {
    std::size_t instanceSize;  // sizeof the instance record (derives from ToolFrame)
    std::size_t recordSize;    // sizeof the per-item record, a multiple of 16
    int* live;                 // the kind's module-wide live flag
    int handleCount;           // the count callback's answer while ready

    // After the first records exist, before the first snapshot. Optional.
    void (*setup)(ToolFrame& tool);
    // The tool's own snapshot resets (the frame resets activeGroup, ready,
    // itemCount). Optional.
    void (*reset)(ToolFrame& tool);
    // Fills the record of one selected item at tool.time.
    void (*fillRecord)(ToolFrame& tool, void* record, ItemId item);
    // After ChooseCentreAndFrame: the tool's geometry in the frame (and,
    // for a tool that needs it, its own frame). Optional.
    void (*buildGeometry)(ToolFrame& tool);
    // Mouse-down, before the snapshot: reads the event's modifiers.
    // Optional.
    void (*mouseDown)(ToolFrame& tool, const ToolEvent& event);
    // Called only while the kind is live, the instance ready and the view
    // drawn (view type non-zero).
    void (*draw)(ToolFrame& tool, const DrawAccess& access);
    // Called only while ready; same results as the callback slots.
    int (*handle)(ToolFrame& tool, const ToolEvent& event, int handle, double out[3]);
    int (*adjust)(ToolFrame& tool, const ToolEvent& event, int handle);
};

// Module-wide live flags, one per tool kind; set when an instance of the
// kind is created, cleared when any instance of it is released.
extern int RotateToolLive;
extern int MoveToolLive;  // both move tools
extern int ScaleToolLive;

// The record of index `i` in the tool's array.
inline void* ToolRecord(ToolFrame& tool, std::size_t recordSize, int i) {
    return static_cast<char*>(tool.records) + recordSize * static_cast<std::size_t>(i);
}

// Rebuilds records, centre, frame and geometry from the current selection;
// the instance is ready afterwards unless nothing was selected or the
// records could not grow ("err").
void SnapshotSelection(const ToolKind& kind, ToolFrame& tool);

// Makes room for `count` records: the smallest multiple of 16 above the
// count. False when no memory was had; the array is then gone and the
// capacity 0, so that the next snapshot allocates afresh. Never shrinks;
// the contents need not survive.
bool GrowItemRecords(ToolFrame& tool, std::size_t recordSize, int count);

// Centre and frame from the coordinate item, else the memorized item, else
// the world ("World Coord Mode"); the item is kept in centreItem.
void ChooseCentreAndFrame(ToolFrame& tool);

// The per-item record of the move and scale tools.
struct alignas(16) ItemSnapshot {
    Vec3 worldPosition;
    Vec3 parentWorldPosition;         // only with a parent
    Vec3 parentPivotPosition;         // only with a parent; at time 0
    Mat3 parentInverseRotationScale;  // only with a parent; × 2^parentInverseExponent
    ItemId parent;                    // 0 for none
    EnvelopeId envelopes[3];          // position X, Y, Z
    int parentInverseExponent;        // 0 but under scales beyond 2^±400
};

// Fills an ItemSnapshot (a ToolKind's fillRecord).
void FillItemSnapshot(ToolFrame& tool, void* record, ItemId item);

// Reads what LocalFromWorld needs of the parent at the walk's time (pivot
// at 0).
void ReadParentSpace(WorldWalk& walk, ItemId parent, Vec3& parentWorldPosition, Vec3& parentPivotPosition,
                     Mat3& parentInverseRotationScale, int& parentInverseExponent);

// The channel values that put an item of `record` (any record with the
// parent fields of ItemSnapshot) at world position w.
template <class Record>
inline Vec3 LocalFromWorld(const Record& record, const Vec3& w) {
    if (!record.parent) return w;
    Vec3 offset{w.x - record.parentWorldPosition.x, w.y - record.parentWorldPosition.y,
                w.z - record.parentWorldPosition.z};
    Vec3MulMat3(offset, offset, record.parentInverseRotationScale);
    if (record.parentInverseExponent != 0) [[unlikely]]
        offset = ScaledByPowerOfTwo(offset, record.parentInverseExponent);
    return Vec3{offset.x + record.parentPivotPosition.x, offset.y + record.parentPivotPosition.y,
                offset.z + record.parentPivotPosition.z};
}

// The axis handles of the move and scale tools in unit size: entry k is
// handle k (1-51; entry 0 is unused). Axis a owns handles 17a + 1 to
// 17a + 17: tip, eight shaft points, inner square, outer square.
inline constexpr int AxisHandleCount = 52;
extern const std::array<Vec3, AxisHandleCount> AxisHandleGeometry;

// slots[k] := AxisHandleGeometry[k] × frame for k = 1-51; slot 0 untouched.
void TransformAxisHandles(PointSlot slots[AxisHandleCount], const Mat3& frame);

// The tools' colours, RGBA.
enum ToolColour {
    RotateBright0, RotateBright1, RotateBright2,
    RotateDim0, RotateDim1, RotateDim2,
    RotateWhite,
    AxisBright0, AxisBright1, AxisBright2,
    AxisDim0, AxisDim1, AxisDim2,
    LabelWhite,
    ToolColourCount
};
extern const float ToolColours[ToolColourCount][4];

// Label buffers: the move and scale tools' labels, the rotate tool's angle.
inline constexpr std::size_t AxisLabelSize = 64;
inline constexpr std::size_t RotateLabelSize = 256;

// printf into `buffer` of `size` bytes, cut to fit and always terminated;
// returns the length written.
int FormatToolLabel(char* buffer, std::size_t size, const char* format, ...);

// Draws `text` in label white at anchor + 0.015 on each axis (world units,
// not scaled to the view).
void DrawToolLabel(const DrawAccess& access, const Vec3& anchor, const char* text);

// Handle-scale presets {base, scale} and the factors the host gives back.
struct HandleScale {
    double base, scale;
};
inline constexpr HandleScale RotateHandlePreset{3.0, 876.0};
inline constexpr HandleScale AxisHandlePreset{3.0, 850.0};

// The factors at `at` for the view asking for a handle, or for the view
// being drawn.
HandleScale HandleScaleByView(const ToolFrame& tool, HandleScale preset, int view, const Vec3& at);
HandleScale HandleScaleByDraw(const ToolFrame& tool, HandleScale preset, const DrawAccess& access, const Vec3& at);

// Where a point p of frame geometry lies at the scale: origin + (p.x·base,
// p.y·scale, p.z·base).
inline Vec3 PlaceHandle(const Vec3& p, HandleScale s, const Vec3& origin) {
    return Vec3{origin.x + p.x * s.base, origin.y + p.y * s.scale, origin.z + p.z * s.base};
}

// Keys `count` values at the snapshot time, for one item. False, and
// nothing keyed, when a value is NaN or infinite (beyond the largest
// double on the way).
bool KeyItem(const ToolFrame& tool, const EnvelopeId* envelopes, const double* values, int count);

// A drag step that could not key an item, or could not be taken at all:
// "err", once a press (the host shows each error as a message box).
void ReportFailedStep(ToolFrame& tool);

// The frame's side of the thirteen slots, for a kind.
namespace toolframe {
int Activate(const ToolKind& kind, GlobalLookup global, void* local, const ToolCallbackTable& table);
void Release(const ToolKind& kind, void* instance);
void Draw(const ToolKind& kind, void* instance, const DrawAccess* access);
int Count(const ToolKind& kind, void* instance);
int Handle(const ToolKind& kind, void* instance, const ToolEvent* event, int handle, double out[3]);
int Adjust(const ToolKind& kind, void* instance, const ToolEvent* event, int handle);
int Down(const ToolKind& kind, void* instance, const ToolEvent* event);
const char* Help(void* instance, const ToolEvent* event);
int Dirty(void* instance);
int Start(void* instance, const ToolEvent* event);
void Move(void* instance, const ToolEvent* event);
void Up(void* instance, const ToolEvent* event);
void Event(void* instance, int code);
void* Panel(void* instance);
}  // namespace toolframe

// The callback table of a kind: every slot filled.
template <const ToolKind& Kind>
constexpr ToolCallbackTable ToolCallbacksFor() {
    return ToolCallbackTable{
        +[](void* i) { toolframe::Release(Kind, i); },
        +[](void* i, const DrawAccess* a) { toolframe::Draw(Kind, i, a); },
        toolframe::Help,
        toolframe::Dirty,
        +[](void* i, const ToolEvent*) { return toolframe::Count(Kind, i); },
        +[](void* i, const ToolEvent* e, int h, double out[3]) { return toolframe::Handle(Kind, i, e, h, out); },
        toolframe::Start,
        +[](void* i, const ToolEvent* e, int h) { return toolframe::Adjust(Kind, i, e, h); },
        +[](void* i, const ToolEvent* e) { return toolframe::Down(Kind, i, e); },
        toolframe::Move,
        toolframe::Up,
        toolframe::Event,
        toolframe::Panel,
    };
}

// The activation of a kind: 0 when the instance was created, 3 when not.
template <const ToolKind& Kind>
int ActivateToolKind(GlobalLookup global, void* local) {
    static constexpr ToolCallbackTable table = ToolCallbacksFor<Kind>();
    return toolframe::Activate(Kind, global, local, table);
}
