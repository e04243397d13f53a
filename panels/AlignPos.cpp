// Line items up between the first and the last selected item.
#include "panels/AlignPos.h"

#include <cmath>

#include "commands/ChannelKeys.h"
#include "module/Servers.h"
#include "panels/PanelKit.h"
#include "scene/ParameterQuery.h"
#include "scene/WorldTransform.h"

AlignPosSettings LastAlignSettings;

namespace {

constexpr EditRunOptions AlignOptions{3, false, PauseRule::Always};

const char* const ModeItems[] = {"1:Near", "2:Equal", "3:Step", nullptr};

// The panel service's data member: the two controls, then the placement.
struct AlignPanelState {
    Control* mode;
    Control* useLocks;
    PanelPosition placement;
};

int AlignPanelKey(PanelId panel, void* userData, std::uint16_t key) {
    auto* services = static_cast<PanelServices*>(userData);
    AlignPanelState* state = PanelStateOf<AlignPanelState>(userData);
    if (key >= '1' && key <= '3') {
        SetControlInteger(state->mode, key - '1');
        return 1;
    }
    if (key == 'a') {
        SetControlInteger(state->useLocks, ControlInteger(state->useLocks) ^ 1);
        return 1;
    }
    if (IsCloseKey(key)) {
        services->close(panel);
        return 1;
    }
    return 0;
}

Vec3 Add(const Vec3& a, const Vec3& b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Mul(const Vec3& a, double s) { return Vec3{a.x * s, a.y * s, a.z * s}; }
double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

int RunAlignPanel(GlobalLookup global, AlignChoice& choice) {
    PanelServices* services = LookupPanelServices(global);
    if (!services) return 0;
    PanelId panel = services->create("AlignPos", 0);
    if (!panel) return 0;
    AlignPanelState state{};
    services->global = global;
    services->userData = &state;
    state.placement = PanelPlacement();

    const ControlDescription modeDescription{9, 0, ModeItems, 0};
    const ControlDescription lockDescription{8, 0, nullptr, 0};
    state.mode = services->addControl(panel, "ChoiceControl", &modeDescription, "mode");
    state.useLocks = state.mode ? services->addControl(panel, "BoolControl", &lockDescription, "use (A)xisLock")
                                : nullptr;
    int result = 0;
    if (state.useLocks) {
        SetControlInteger(state.mode, LastAlignSettings.mode);
        SetControlInteger(state.useLocks, LastAlignSettings.useLocks);
        SetControlX(state.useLocks, 37);
        result = OpenPanel(services, panel, AlignPanelKey, PlaceAtCentre<AlignPanelState>, 190, 60, state.placement);
        if (result) {
            choice.mode = ControlInteger(state.mode);
            choice.useLocks = ControlInteger(state.useLocks);
            LastAlignSettings.mode = static_cast<std::int8_t>(choice.mode);
            LastAlignSettings.useLocks = static_cast<std::int8_t>(choice.useLocks);
        }
    }
    services->destroy(panel);
    services->userData = nullptr;
    return state.useLocks ? result : 0;
}

void AlignItems(const EditRun& run, const AlignChoice& choice) {
    const ItemInfo3* info = run.services.itemInfo;
    const double time = run.services.interfaceInfo->currentTime;
    const int n = run.count;
    WorldWalk walk(info, time);
    Vec3 a, b;
    WalkWorldPosition(walk, run.items[n - 1], a);
    WalkWorldPosition(walk, run.items[0], b);
    const Vec3 d = Sub(b, a);

    // Once per run. Near needs 1 / |d|², which a zero or tiny distance
    // makes infinite: then there is no line and no item moves.
    double s = 0.0;
    Vec3 step{0.0, 0.0, 0.0};
    if (choice.mode == AlignNear) {
        s = 1.0 / Dot(d, d);
        if (!std::isfinite(s)) return;
    } else if (choice.mode == AlignEqual) {
        step = Mul(d, 1.0 / (n - 1));
    } else {
        step = Mul(d, 1.0 / (0.5 * n * (n - 1)));
    }

    for (int j = 1; j <= n - 2; ++j) {
        const ItemId item = run.items[n - 1 - j];
        Vec3 t;
        if (choice.mode == AlignNear) {
            Vec3 p;
            WalkWorldPosition(walk, item, p);
            t = Add(a, Mul(d, Dot(Sub(p, a), d) * s));
        } else if (choice.mode == AlignEqual) {
            t = Add(a, Mul(step, j));
        } else {
            t = Add(a, Mul(step, 0.5 * j * (j + 1)));
        }
        if (choice.useLocks) {
            const AxisMask locked = info->axisLocks(item, ParamPosition) & AllAxes;
            if (locked) {
                Vec3 current;
                WalkWorldPosition(walk, item, current);
                for (int axis = 0; axis < 3; ++axis)
                    if (locked & (1u << axis)) t[axis] = current[axis];
            }
        }
        if (const ItemId parent = WalkParent(walk, item)) {
            Vec3 w;
            Mat3 inverse;
            WalkInverseWorldRotationScale(walk, parent, inverse);
            WalkWorldPosition(walk, parent, w);
            Vec3MulMat3(t, Sub(t, w), inverse);
            t = Add(t, QueryVector(info, parent, ParamPivotPosition, time));
        }
        const double values[3] = {t.x, t.y, t.z};
        WriteChannelKeys(run.services, info->channelGroup(item), values, 0, AllAxes);
        WorldWalkKeysWritten(walk, item);
    }
}

int ActivateAlignPos(int, GlobalLookup global, void* local, void*) {
    EditRun run;
    if (const int status = BeginEditRun(global, local, AlignOptions, run); status != CommandGoesOn) return status;
    AlignChoice choice;
    if (!RunAlignPanel(global, choice)) return CommandDone;
    return EditItems(run, [&] { AlignItems(run, choice); });
}
