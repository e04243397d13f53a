// Turn items to face a target: the panel "TargetingPos" edits the target,
// then every selected item's heading and pitch are keyed so that its +Z
// axis points at it.
#include "panels/TargetPos.h"

#include <cstdio>

#include "commands/ChannelKeys.h"
#include "commands/EditRun.h"
#include "commands/VectorMemory.h"
#include "module/Servers.h"
#include "panels/PanelKit.h"
#include "scene/ParameterQuery.h"
#include "scene/WorldTransform.h"

namespace {

constexpr EditRunOptions TargetOptions{1, true, PauseRule::SeveralItems};

// The order is shared. The first three values double as vector indices 0 to 2, the buttons are
// contiguous for the loop that attaches their event, and the rows of TargetControls follow the
// same sequence.
enum TargetControl { FieldX, FieldY, FieldZ, MemoryButton, ReferenceButton, CoordinateButton, Arrow, ControlCount };

// Lives on RunTargetPanel's stack and is reached through untyped user data, so it is valid only
// during that call. `sources` is borrowed from the caller.
struct TargetPanelState {
    Control* controls[ControlCount];
    const TargetSources* sources;
    PanelPosition placement;
};

void SetFields(Control* const* fields, const Vec3& v) {
    for (int i = 0; i < 3; ++i) SetControlNumber(fields[i], v[i]);
}

// One handler serves the three buttons and tells them apart by control pointer; any control other
// than the first two means the coordinate item. It changes only the fields, so the caller's target
// stays as it was until the user confirms.
void SourceButtonEvent(Control* control, void* userData) {
    const auto* state = static_cast<const TargetPanelState*>(userData);
    const Vec3& source = control == state->controls[MemoryButton]      ? state->sources->memory
                         : control == state->controls[ReferenceButton] ? state->sources->reference
                                                                        : state->sources->coordinate;
    SetFields(state->controls, source);
}

const char* const NoLines[] = {nullptr};

const PlacedControl TargetControls[ControlCount] = {
    {"FloatControl", {4, 0, nullptr, 0}, "X", 4, 0},
    {"FloatControl", {4, 0, nullptr, 0}, "Y", 4, 20},
    {"FloatControl", {4, 0, nullptr, 0}, "Z", 4, 40},
    {"ButtonControl", {19, 26, nullptr, 0}, "vec", 97, 0},
    {"ButtonControl", {19, 26, nullptr, 0}, " ID", 123, 0},
    {"ButtonControl", {19, 26, nullptr, 0}, "eID", 149, 0},
    {"TextControl", {12, 0, NoLines, 0}, "<-", 80, 0},
};

}  // namespace

int RunTargetPanel(GlobalLookup global, Vec3& target, const TargetSources& sources) {
    PanelServices* services = LookupPanelServices(global);
    if (!services) return 0;
    PanelId panel = services->create("TargetingPos", 0);
    if (!panel) return 0;
    TargetPanelState state{};
    state.sources = &sources;
    services->userData = &state;
    services->global = global;
    state.placement = PanelPlacement();

    int result = 0;
    // When a control is missing the panel is never opened, but it is still destroyed below.
    const bool complete = AddPlacedControls(services, panel, TargetControls, ControlCount, state.controls);
    if (complete) {
        SetFields(state.controls, target);
        for (int i = MemoryButton; i <= CoordinateButton; ++i)
            SetControlEvent(state.controls[i], SourceButtonEvent, &state);
        result = OpenPanel(services, panel, CloseOrFocusKey<TargetPanelState, FieldX>,
                           PlaceAtCentre<TargetPanelState>, 150, 100, state.placement);
        // Read the fields while the panel still exists. A cancel skips this, which leaves `target`
        // untouched.
        if (result)
            for (int i = 0; i < 3; ++i) target[i] = ControlNumber(state.controls[i]);
    }
    services->destroy(panel);
    // `state` dies with this call, so the service must not keep pointing at it.
    services->userData = nullptr;
    return complete ? result : 0;
}

void AimItemsAtTarget(const HostServices& services, const ItemId* items, const Vec3& target, int count,
                      const DrivenTest& driven) {
    const ItemInfo3* info = services.itemInfo;
    const double time = services.interfaceInfo->currentTime;
    // One walk serves the whole loop, so it has to be told about every key written on the way.
    WorldWalk walk(info, services.channelInfo, time, driven);
    for (int i = count - 1; i >= 0; --i) {
        const ItemId item = items[i];
        Vec3 p;
        WalkWorldPosition(walk, item, p);
        Vec3 d{target.x - p.x, target.y - p.y, target.z - p.z};
        // An item at the target has no direction to turn to.
        if (SignificantMask(d) == 0) continue;
        // A difference that is not finite (target and item 1e308 either side
        // of the origin) has no direction: the item keeps its angles and the
        // user sees "err", as for a value that overflows on the way.
        if (Vec3Normalize(d, d) != 0) {
            services.messages->error("err", nullptr);
            continue;
        }
        // Only the last row, the unit direction to the target in world axes, matters; the other
        // two complete the matrix. For an unparented item at the origin without pivot rotation and
        // a target at (0, 0, 5), d becomes (0, 0, 1), the matrix is the identity, and heading and
        // pitch are 0.
        Mat3 m = {{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, d.x, d.y, d.z}};
        const ItemId parent = WalkParent(walk, item);
        if (parent) {
            // The rows are normalised below: the inverse's power of two
            // (scales beyond 2^±400) does not change their directions.
            Mat3 inverse;
            int exponent;
            WalkInverseWorldRotationScale(walk, parent, inverse, exponent);
            // Item angles are relative to the parent, so the world direction is taken into the
            // parent's axes first.
            Mat3Multiply(m, m, inverse);
        }
        // The pivot rotation is read at time 0, not at the current time.
        Hpb q = QueryAngles(info, item, ParamPivotRotation, 0.0);
        if (NonZeroMask(q) != 0) {
            QuantizeHpb(q, 1);
            Mat3 inversePivot;
            // Negated angles applied in reverse order undo the pivot rotation, so that the keyed
            // angles and the pivot together give the wanted direction.
            HpbToMat3Reversed(inversePivot, Hpb{-q.heading, -q.pitch, -q.bank});
            Mat3Multiply(m, m, inversePivot);
        }
        // Only a parent's scale can change the row lengths; without one, d is already a unit
        // vector and the pivot step is a pure rotation.
        if (parent) Mat3NormalizeRows(m);
        Hpb a;
        Mat3ToHpb(a, m, 0);
        // Heading and pitch depend on the last row alone; bank is never
        // written.
        const AxisMask free = ~info->axisLocks(item, ParamRotation) & 3u;
        const double values[3] = {a.heading, a.pitch, a.bank};
        // Three values are passed, but the mask selects which are written. With heading locked, ~1
        // & 3 is 2 and only pitch is keyed; with both locked the mask is 0.
        WriteChannelKeys(services, info->channelGroup(item), values, 3, free);
        // Items still to come may hang below this one, so the walk must learn that its keys
        // changed.
        WorldWalkKeysWritten(walk, item);
    }
}

int ActivateTargetPos(int, GlobalLookup global, void* local, void*) {
    EditRun run;
    if (const int status = BeginEditRun(global, local, TargetOptions, run); status != CommandGoesOn) return status;
    const ItemInfo3* info = run.services.itemInfo;

    TargetSources sources;
    sources.memory = VectorMemory.worldPosition;
    const ItemId reference = ValidateReferenceItem(info);
    sources.reference = SourcePosition(run, reference);
    const ItemId coordinate = FindCoordinateItem(nullptr, info);
    sources.coordinate = SourcePosition(run, coordinate);

    char text[32];
    std::snprintf(text, sizeof text, "%p", reinterpret_cast<void*>(coordinate));
    run.services.messages->info(text, nullptr);

    // The panel opens with the coordinate item's position if there is one, then the reference
    // item's, then the remembered vector.
    Vec3 target = coordinate ? sources.coordinate : reference ? sources.reference : sources.memory;
    // Leaving here on a cancel comes before EditItems, so no item is keyed.
    if (!RunTargetPanel(global, target, sources)) return CommandDone;
    return EditItems(run, [&] { AimItemsAtTarget(run.services, run.items, target, run.count, run.driven); });
}
