// Rotate the keyed motion paths of the selected items about a centre, over
// a frame range chosen in the panel "RotatePos".
#include "panels/RotatePos.h"

#include <cmath>
#include <cstdlib>

#include "commands/VectorMemory.h"
#include "module/Memory.h"
#include "module/Servers.h"
#include "module/TextFormat.h"
#include "panels/PanelKit.h"
#include "scene/EnvelopeKeys.h"
#include "scene/ParameterQuery.h"
#include "scene/WorldTransform.h"

// Written by RunRotatePanel on confirmation. The rotation is kept in radians, and
// ActivateRotatePos builds its matrix from here, not from the run.
RotatePosSettings LastRotateSettings;

namespace {

constexpr EditRunOptions RotateOptions{1, false, PauseRule::Always};
constexpr int FrameLimit = 32767;
// Long enough for any 32-bit number and its sign.
constexpr int FrameTextLength = 11;
constexpr double RadiansPerDegree = 0.017453292519943295;

// The order is relied on: it indexes RotateControls, the button events are attached over runs of
// neighbours, and the angle and centre fields are reached as HeadingField + i and FieldX + i.
enum RotateControl {
    PreviewButton,
    RenderButton,
    KeyRangeButton,
    MemoryButton,
    ReferenceButton,
    ZeroButton,
    Border,
    StartField,
    EndField,
    HeadingField,
    PitchField,
    BankField,
    FieldX,
    FieldY,
    FieldZ,
    SpaceChoice,
    KeyModeChoice,
    SpaceInfo,
    Arrow,
    ControlCount
};

// Lives on RunRotatePanel's stack while the panel is open. `sources` and `run` are borrowed from
// the caller.
struct RotatePanelState {
    Control* controls[ControlCount];
    const CentreSources* sources;
    const RotatePosRun* run;  // its key range
    int previewFirst, previewLast;
    int renderFirst, renderLast;
    PanelPosition placement;
};

const char* const NoLines[] = {nullptr};
const char* const SpaceItems[] = {"Parent", "World", nullptr};
const char* const KeyModeItems[] = {"No", "All", "StEd", nullptr};

// One row per RotateControl value, in the same order: kind, description, label, x, y. A control
// added to the enum needs its row at the same place, or every later index reaches the wrong
// control.
const PlacedControl RotateControls[ControlCount] = {
    {"ButtonControl", {19, 34, nullptr, 0}, "Prev", 159, 0},
    {"ButtonControl", {19, 34, nullptr, 0}, "Rend", 195, 0},
    {"ButtonControl", {19, 34, nullptr, 0}, "Key", 231, 0},
    {"ButtonControl", {19, 26, nullptr, 0}, "vec", 187, 27},
    {"ButtonControl", {19, 26, nullptr, 0}, " ID", 213, 27},
    {"ButtonControl", {19, 26, nullptr, 0}, "<0>", 239, 27},
    {"BorderControl", {19, 262, nullptr, 0}, "", 3, 22},
    {"EditControl", {1, 9, nullptr, 0}, "Frame", 5, 0},
    {"EditControl", {1, 9, nullptr, 0}, "-", 95, 0},
    {"FloatControl", {3, 0, nullptr, 0}, "H", 5, 27},
    {"FloatControl", {3, 0, nullptr, 0}, "P\x03(g:1)", 5, 47},
    {"FloatControl", {3, 0, nullptr, 0}, "B", 5, 67},
    {"FloatControl", {4, 0, nullptr, 0}, "X", 94, 27},
    {"FloatControl", {4, 0, nullptr, 0}, "Y", 94, 47},
    {"FloatControl", {4, 0, nullptr, 0}, "Z", 94, 67},
    {"ChoiceControl", {9, 0, SpaceItems, 0}, "", 101, 87},
    {"ChoiceControl", {9, 0, KeyModeItems, 1}, "padKey", 186, 47},
    {"InfoControl", {1, 12, nullptr, 0}, "", 7, 87},
    {"TextControl", {12, 0, NoLines, 0}, "<-", 170, 27},
};

// The decimal number at the start of `text` (after blanks, with an
// optional sign), 0 when there is none; beyond 32 bits it saturates.
int FrameNumber(const char* text) {
    // Parsed in 64 bits so that a number beyond 32 bits is seen before the cast: "99999999999"
    // gives INT32_MAX.
    const long long value = std::strtoll(text, nullptr, 10);
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int>(value);
}

int FrameOf(Control* field) {
    char text[FrameTextLength + 1];
    ControlText(field, text, sizeof text);
    return FrameNumber(text);
}

// Keeps frames within -32767 to 32767: 40000 becomes 32767.
int ClampFrame(int frame) { return frame > FrameLimit ? FrameLimit : frame < -FrameLimit ? -FrameLimit : frame; }


void SetCentreFields(Control* const* controls, const Vec3& v) {
    for (int i = 0; i < 3; ++i) SetControlNumber(controls[FieldX + i], v[i]);
}

void RangeButtonEvent(Control* control, void* userData) {
    const auto* state = static_cast<const RotatePanelState*>(userData);
    // The key range stands unless the control is one of the other two buttons. ActivateRotatePos
    // has to fill it before the panel opens.
    int first = state->run->keyFirst, last = state->run->keyLast;
    if (control == state->controls[PreviewButton]) {
        first = state->previewFirst;
        last = state->previewLast;
    } else if (control == state->controls[RenderButton]) {
        first = state->renderFirst;
        last = state->renderLast;
    }
    SetFrameField(state->controls[StartField], first);
    SetFrameField(state->controls[EndField], last);
}

void CentreButtonEvent(Control* control, void* userData) {
    const auto* state = static_cast<const RotatePanelState*>(userData);
    // Changes only the fields; the run takes its centre from them when the user confirms.
    const Vec3 centre = control == state->controls[ZeroButton]     ? Vec3{0.0, 0.0, 0.0}
                        : control == state->controls[MemoryButton] ? state->sources->memory
                                                                   : state->sources->reference;
    SetCentreFields(state->controls, centre);
}

// The typed frame is clamped and shown again; the other end of the range
// follows when the range would be empty or reversed.
void StartFieldEvent(Control* start, void* userData) {
    // The user data here is the other field, not the panel state as for the buttons.
    auto* end = static_cast<Control*>(userData);
    const int first = ClampFrame(FrameOf(start));
    SetFrameField(start, first);
    // With an end of 20, typing 50 as the start moves the end to 50 too, which leaves a range of
    // one frame.
    if (FrameOf(end) <= first) SetFrameField(end, first);
}

void EndFieldEvent(Control* end, void* userData) {
    auto* start = static_cast<Control*>(userData);
    const int last = ClampFrame(FrameOf(end));
    SetFrameField(end, last);
    // The mirror case: with a start of 30, typing 10 as the end moves the start to 10.
    if (FrameOf(start) >= last) SetFrameField(start, last);
}

KeyWriter WriterFor(int keyMode) {
    // Any mode other than the two named ones falls back to the writer that creates no keys.
    return keyMode == KeyModeAll ? WriteAllKeys : keyMode == KeyModeStartEnd ? WriteStartEndKeys : WriteExistingKeys;
}

// Sets the record's key of `axis` to its value.
void UpdateAxis(const AnimationEnvelopes* envelopes, const EnvelopeId* channels, KeySample& sample, int axis) {
    // The key must exist on this axis; the callers test for it. The value is copied because keySet
    // takes a pointer to non-const data.
    double value = sample.value[axis];
    envelopes->keySet(channels[axis], sample.keys[axis], KeyTagValue, &value);
}

// Updates the record's key of `axis`, or creates one at its time.
void PadAxis(const AnimationEnvelopes* envelopes, const EnvelopeId* channels, KeySample& sample, int axis) {
    // A frame can be keyed on some axes only. An axis with a key has that key changed, and one
    // without gets a new key from the value SampleKeyedFrames evaluated, after rotation.
    if (sample.keys[axis])
        UpdateAxis(envelopes, channels, sample, axis);
    else
        envelopes->createKey(channels[axis], sample.time, sample.value[axis]);
}

void UpdateRecord(const AnimationEnvelopes* envelopes, const EnvelopeId* channels, KeySample& sample,
                  AxisMask locks) {
    // An axis is written only when it is unlocked, has an envelope and has a key at this frame, so
    // the number of keys stays the same.
    for (int axis = 0; axis < 3; ++axis)
        if (!(locks & (1u << axis)) && channels[axis] && sample.keys[axis])
            UpdateAxis(envelopes, channels, sample, axis);
}

void PadRecord(const AnimationEnvelopes* envelopes, const EnvelopeId* channels, KeySample& sample, AxisMask locks) {
    for (int axis = 0; axis < 3; ++axis)
        if (!(locks & (1u << axis)) && channels[axis]) PadAxis(envelopes, channels, sample, axis);
}

// True when every value a key writer may take from `samples` (keyed
// records, free axes) is a number: a rotation that overflowed is never
// keyed.
bool WritableSamples(const KeySample* samples, int frames, AxisMask locks) {
    for (int i = 0; i < frames; ++i) {
        // The value of an unkeyed record is never filled for this item, so it must not be tested.
        // Locked axes are left out below because no writer touches them.
        if (!samples[i].keyed) continue;
        for (int axis = 0; axis < 3; ++axis)
            if (!(locks & (1u << axis)) && !std::isfinite(samples[i].value[axis])) return false;
    }
    return true;
}

// The key range of `item`'s position channels, in seconds; false when none
// of them has a key.
bool PositionKeyTimes(const EditRun& run, ItemId item, double& lo, double& hi) {
    const AnimationEnvelopes* envelopes = run.services.envelopes;
    EnvelopeId channels[3];
    CollectChannelEnvelopes(run.services.channelInfo, run.services.itemInfo->channelGroup(item), channels, 3);
    bool found = false;
    for (EnvelopeId envelope : channels) {
        int count = 0;
        // A channel without an envelope or without keys is skipped, so the key queries below have
        // a key to find.
        if (!envelope || !envelopes->envelopeGet(envelope, EnvelopeTagKeyCount, &count) || count <= 0) continue;
        double first = 0.0, last = 0.0;
        // Starting from null, nextKey gives the first key and previousKey the last.
        envelopes->keyGet(envelope, envelopes->nextKey(envelope, nullptr), KeyTagTime, &first);
        envelopes->keyGet(envelope, envelopes->previousKey(envelope, nullptr), KeyTagTime, &last);
        // `found` makes the first keyed channel set both ends; later ones only widen them. Keys at
        // 0 to 2 s on X and 1 to 3 s on Y give 0 to 3 s.
        lo = found && lo < first ? lo : first;
        hi = found && hi > last ? hi : last;
        found = true;
    }
    return found;
}

// The centre for `item` in the space the user chose. "World" takes the
// world centre into the parent's space as the world paste takes a world
// point there: the parent's world rotation and scale undone, its pivot
// position added. A parent without scale and pivot gives the centre that
// only its rotation is undone from.
Vec3 CentreFor(const RotatePosRun& run, WorldWalk& walk, const ItemInfo3* info, double time, ItemId item) {
    if (run.space == SpaceParent) return run.centre;
    const ItemId parent = WalkParent(walk, item);
    // Without a parent, world and parent space are the same, so the centre is used as entered.
    if (!parent) return run.centre;
    Vec3 w;
    Mat3 inverse;
    int exponent;
    // `inverse` and `exponent` form one result and must be handed on together.
    WalkInverseWorldRotationScale(walk, parent, inverse, exponent);
    WalkWorldPosition(walk, parent, w);
    Vec3 c;
    // The parent's position comes off before its rotation and scale are undone. For an unrotated,
    // unscaled parent at x = 10 with its pivot at 0, a world centre at x = 12 becomes x = 2.
    Vec3MulMat3Scaled(c, Vec3{run.centre.x - w.x, run.centre.y - w.y, run.centre.z - w.z}, inverse, exponent);
    const Vec3 pivot = QueryVector(info, parent, ParamPivotPosition, time);
    return Vec3{c.x + pivot.x, c.y + pivot.y, c.z + pivot.z};
}

}  // namespace

int KeyRangeFrame(double seconds, double framesPerSecond) {
    const double frames = seconds * framesPerSecond;
    // NaN has to be caught first: it fails both range tests below, and casting it to int is
    // undefined.
    if (!(frames == frames)) return 0;
    // The cast is undefined outside the int range as well, so both sides saturate.
    if (frames >= 2147483647.0) return INT32_MAX;
    if (frames <= -2147483648.0) return INT32_MIN;
    // A key on a whole frame is kept at frame / fps seconds, and that times
    // the rate often lands a hair below the frame (1.16 s × 25 is
    // 28.999999999999996): within the host's key tolerance it is that
    // frame, else the frames are truncated toward zero.
    const double whole = std::nearbyint(frames);
    // The tolerance is in seconds, so the rate turns it into frames. Beyond it the cast drops the
    // fraction: 2.6 gives 2 and -2.6 gives -2.
    if (std::fabs(frames - whole) <= HostKeyTolerance * std::fabs(framesPerSecond)) return static_cast<int>(whole);
    return static_cast<int>(frames);
}

void SetFrameField(Control* control, int frame) {
    char text[12];
    // Clamping here covers each caller, including the range buttons and the remembered frames. The
    // longest text, "-32767", fits with its terminator.
    FormatDecimal(ClampFrame(frame), text, FormatTerminate);
    SetControlText(control, text);
}

// Needs the run's services, scene info, key range and centre filled in. Its writer, space, frames
// and centre change only after a confirmation. Returns 0 also when the user confirms without a
// rotation.
int RunRotatePanel(GlobalLookup global, RotatePosRun& run, const CentreSources& sources, bool coordinateItem) {
    PanelServices* services = LookupPanelServices(global);
    if (!services) return 0;
    PanelId panel = services->create("RotatePos", 0);
    if (!panel) return 0;
    RotatePanelState state{};
    state.sources = &sources;
    state.run = &run;
    state.previewFirst = run.edit.services.interfaceInfo->previewFirst;
    state.previewLast = run.edit.services.interfaceInfo->previewLast;
    state.renderFirst = run.sceneInfo->renderFirst;
    state.renderLast = run.sceneInfo->renderLast;
    // Set before the panel opens, because the key and placement callbacks find the state through
    // the service record.
    services->userData = &state;
    services->global = global;
    state.placement = PanelPlacement();

    const bool complete = AddPlacedControls(services, panel, RotateControls, ControlCount, state.controls);
    int result = 0;
    if (complete) {
        Control* const* controls = state.controls;
        const RotatePosSettings& last = LastRotateSettings;
        SetControlInteger(controls[KeyModeChoice], last.keyMode);
        // The space is not remembered: each opening starts from 1, whatever was chosen last time.
        SetControlInteger(controls[SpaceChoice], 1);
        SetFrameField(controls[StartField], last.startFrame);
        SetFrameField(controls[EndField], last.endFrame);
        SetCentreFields(controls, run.centre);
        // angle × 180 / π in that order: a confirmed 3 degrees shows as 3
        // again, where a product with 180 / π would show 3.0000000000000004.
        for (int i = 0; i < 3; ++i) SetControlNumber(controls[HeadingField + i], last.rotation[i] * 180.0 / Pi);
        // Tells the user whose axes the angles turn about: those of a coordinate item, or the
        // parent space.
        SetControlText(controls[SpaceInfo], coordinateItem ? "Extern" : "Parent");

        // The buttons get the panel state as their user data, while the two frame fields below get
        // each other.
        for (int i = PreviewButton; i <= KeyRangeButton; ++i) SetControlEvent(controls[i], RangeButtonEvent, &state);
        for (int i = MemoryButton; i <= ZeroButton; ++i) SetControlEvent(controls[i], CentreButtonEvent, &state);
        SetControlEvent(controls[StartField], StartFieldEvent, controls[EndField]);
        SetControlEvent(controls[EndField], EndFieldEvent, controls[StartField]);

        result = OpenPanel(services, panel, CloseOrFocusKey<RotatePanelState, StartField>,
                           PlaceAtCentre<RotatePanelState>, 240, 140,
                           state.placement);
        if (result) {
            const int keyMode = ControlInteger(controls[KeyModeChoice]);
            LastRotateSettings.keyMode = static_cast<std::int8_t>(keyMode);
            run.writer = WriterFor(keyMode);
            run.space = ControlInteger(controls[SpaceChoice]);
            run.startFrame = LastRotateSettings.startFrame = FrameOf(controls[StartField]);
            run.endFrame = LastRotateSettings.endFrame = FrameOf(controls[EndField]);
            for (int i = 0; i < 3; ++i) run.centre[i] = ControlNumber(controls[FieldX + i]);
            Hpb degrees;
            for (int i = 0; i < 3; ++i) degrees[i] = ControlNumber(controls[HeadingField + i]);
            // With no significant angle there is nothing to rotate, so the confirmation counts as
            // a cancel. The stored rotation keeps its old value, but the key mode and frames above
            // are already remembered.
            if (SignificantMask(degrees) != 0) {
                for (int i = 0; i < 3; ++i) LastRotateSettings.rotation[i] = degrees[i] * RadiansPerDegree;
            } else {
                result = 0;
            }
        }
    }
    // Comes after the last read, since the controls die with the panel.
    services->destroy(panel);
    // The state is a local of this function, so the service record must not go on pointing to it.
    services->userData = nullptr;
    return complete ? result : 0;
}

void SampleKeyedFrames(const AnimationEnvelopes* envelopes, const EnvelopeId* channels, KeySample* samples,
                       int start, int end, double secondsPerFrame) {
    for (int f = start; f <= end; ++f) {
        KeySample& sample = samples[f - start];
        sample.time = f * secondsPerFrame;
        bool any = false;
        for (int axis = 0; axis < 3; ++axis) {
            sample.keys[axis] = channels[axis] ? envelopes->findKey(channels[axis], sample.time) : nullptr;
            any = any || sample.keys[axis];
        }
        sample.keyed = any ? 1 : 0;
        // The value stays unset here, so users of the record must check `keyed` first.
        if (!any) continue;
        for (int axis = 0; axis < 3; ++axis) {
            // The rotation mixes the three axes, so one key on any axis calls for all three
            // values. An axis without a key takes its curve's value at that time, and one without
            // an envelope counts as 0.
            double value = 0.0;
            if (sample.keys[axis])
                envelopes->keyGet(channels[axis], sample.keys[axis], KeyTagValue, &value);
            else if (channels[axis])
                value = envelopes->evaluate(channels[axis], sample.time);
            sample.value[axis] = value;
        }
    }
}

void RotateItemKeys(const RotatePosRun& run, KeySample* samples, ItemId item, const Vec3& centre) {
    const HostServices& services = run.edit.services;
    const AxisMask locks = services.itemInfo->axisLocks(item, ParamPosition) & AllAxes;
    // With every axis locked no writer could change anything, so the sampling is skipped.
    if (locks == AllAxes) return;
    EnvelopeId channels[3];
    CollectChannelEnvelopes(services.channelInfo, services.itemInfo->channelGroup(item), channels, 3);
    // All frames are sampled before the first key is written. Evaluating after a write would read
    // a curve that has already been partly rotated.
    SampleKeyedFrames(services.envelopes, channels, samples, run.startFrame, run.endFrame, run.secondsPerFrame);
    for (int i = 0; i < run.frames; ++i) {
        KeySample& sample = samples[i];
        if (!sample.keyed) continue;
        // Rotation is about the origin, so the centre is taken off here and put back below. A half
        // turn about Y with the centre at x = 1 takes x = 3 to offset 2, then -2, and ends at x =
        // -1.
        Vec3 v{sample.value.x - centre.x, sample.value.y - centre.y, sample.value.z - centre.z};
        if (run.coordinate) {
            // Into the coordinate item's axes, rotated there, and back out. The order matters,
            // since matrix products do not commute in general.
            Vec3MulMat3(v, v, run.toCoordinate);
            Vec3MulMat3(v, v, run.rotation);
            Vec3MulMat3(v, v, run.fromCoordinate);
        } else {
            Vec3MulMat3(v, v, run.rotation);
        }
        // A locked axis gets a rotated value too; it has its part in the other axes' results, and
        // the writers leave its keys alone.
        sample.value = Vec3{v.x + centre.x, v.y + centre.y, v.z + centre.z};
    }
    // A centre or a key that is not finite (the host's values of the centre
    // item, say) would spread into every key of the path: the item keeps its
    // keys and the user sees "err".
    if (!WritableSamples(samples, run.frames, locks)) {
        services.messages->warning("err", nullptr);
        return;
    }
    run.writer(services.envelopes, channels, samples, run.frames, locks);
}

void WriteExistingKeys(const AnimationEnvelopes* envelopes, const EnvelopeId* channels, KeySample* samples,
                       int frames, AxisMask locks) {
    for (int i = 0; i < frames; ++i)
        if (samples[i].keyed) UpdateRecord(envelopes, channels, samples[i], locks);
}

void WriteAllKeys(const AnimationEnvelopes* envelopes, const EnvelopeId* channels, KeySample* samples, int frames,
                  AxisMask locks) {
    // Every frame with a key on any axis ends up with keys on all unlocked axes that have an
    // envelope. Frames without any key stay without.
    for (int i = 0; i < frames; ++i)
        if (samples[i].keyed) PadRecord(envelopes, channels, samples[i], locks);
}

void WriteStartEndKeys(const AnimationEnvelopes* envelopes, const EnvelopeId* channels, KeySample* samples,
                       int frames, AxisMask locks) {
    for (int i = 0; i < frames; ++i) {
        if (!samples[i].keyed) continue;
        // These are the ends of the chosen range, not the first and last keyed frames. For frames
        // 10 to 20, missing axes are filled in only at 10 and 20, and only where that frame
        // already has a key on some axis.
        if (i == 0 || i == frames - 1)
            PadRecord(envelopes, channels, samples[i], locks);
        else
            UpdateRecord(envelopes, channels, samples[i], locks);
    }
}

int ActivateRotatePos(int, GlobalLookup global, void* local, void*) {
    const auto* sceneInfo = static_cast<const SceneInfo*>(global(SceneInfoName, 0));
    if (!sceneInfo) return CommandMissingService;
    // Zeroed so that `samples` is null until the allocation below succeeds.
    RotatePosRun run{};
    if (const int status = BeginEditRun(global, local, RotateOptions, run.edit); status != CommandGoesOn)
        return status;
    const EditRun& edit = run.edit;
    const HostServices& services = edit.services;
    run.sceneInfo = sceneInfo;

    CentreSources sources;
    sources.memory = VectorMemory.worldPosition;
    const ItemId reference = ValidateReferenceItem(services.itemInfo);
    // Without a reference item this is the origin, so the reference button then sets the centre to
    // 0, 0, 0.
    sources.reference = SourcePosition(edit, reference);
    // A reference item takes precedence over the remembered vector as the preset centre; the user
    // can still change it in the panel.
    run.centre = reference ? sources.reference : sources.memory;
    run.framesPerSecond = sceneInfo->framesPerSecond;
    run.secondsPerFrame = 1.0 / run.framesPerSecond;

    double lo = 0.0, hi = 0.0;
    // The last selected item alone supplies the range behind the "Key" button. If it has no
    // position key the command ends before showing the panel, even when other items have keys.
    if (!PositionKeyTimes(edit, edit.items[edit.count - 1], lo, hi)) {
        services.messages->warning("not found Key", nullptr);
        return CommandDone;
    }
    run.keyFirst = KeyRangeFrame(lo, run.framesPerSecond);
    run.keyLast = KeyRangeFrame(hi, run.framesPerSecond);

    const ItemId coordinate = FindCoordinateItem(services.messages, services.itemInfo);
    if (!RunRotatePanel(global, run, sources, coordinate != 0)) return CommandDone;

    // Both ends count: 0 to 60 is 61 frames. Computed in 64 bits because the difference of two
    // ints can overflow an int.
    const long long frames = static_cast<long long>(run.endFrame) - run.startFrame + 1;
    // A reversed range, such as 10 to 5, gives no frames and leaves `samples` null, so it ends in
    // the same "err" as a failed allocation.
    if (frames >= 1)
        run.samples = static_cast<KeySample*>(AllocateAligned(static_cast<std::size_t>(frames) * sizeof(KeySample)));
    if (!run.samples) {
        services.messages->warning("err", nullptr);
        return CommandDone;
    }
    run.frames = static_cast<int>(frames);
    // RunRotatePanel has just stored this rotation, in radians.
    HpbToMat3(run.rotation, LastRotateSettings.rotation);
    run.coordinate = coordinate != 0;
    if (run.coordinate) {
        const double time = services.interfaceInfo->currentTime;
        // Read once, before any key changes. If the coordinate item is itself selected, the items
        // still all turn about the same axes.
        WorldRotationFromChannels(services.itemInfo, services.channelInfo, coordinate, time, run.fromCoordinate,
                                  edit.driven);
        InverseWorldRotationFromChannels(services.itemInfo, services.channelInfo, coordinate, time,
                                         run.toCoordinate, edit.driven);
    }
    EditItems(edit, [&] {
        const double now = services.interfaceInfo->currentTime;
        WorldWalk walk(services.itemInfo, services.channelInfo, now, edit.driven);
        for (int i = edit.count - 1; i >= 0; --i) {
            // Worked out for each item, since a world centre falls at a different place in each
            // parent's space.
            const Vec3 centre = CentreFor(run, walk, services.itemInfo, now, edit.items[i]);
            RotateItemKeys(run, run.samples, edit.items[i], centre);
            // The walk has to learn of the new keys: a later item may be a child of this one, and
            // CentreFor asks the walk for the parent's position.
            WorldWalkKeysWritten(walk, edit.items[i]);
        }
    });
    // One buffer serves all items, each refilling it from its own channels, so it is freed only
    // after the whole run.
    FreeAligned(run.samples);
    return CommandDone;
}
