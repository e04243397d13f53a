// Line items up between the first and the last selected item.
#include "panels/AlignPos.h"

#include <cmath>

#include "commands/ChannelKeys.h"
#include "module/Servers.h"
#include "panels/PanelKit.h"
#include "scene/ParameterQuery.h"
#include "scene/WorldTransform.h"

// Moves the items between the first and the last selected one onto the straight line through those
// two, whose own keys are not written. An activation begins an edit run, asks for the mode and
// lock use in a modal panel, and only after confirmation computes each target and writes it as
// position channel values. The choice confirmed last is kept here and preloads the next panel;
// cancelling leaves it unchanged.
AlignPosSettings LastAlignSettings;

namespace {

constexpr EditRunOptions AlignOptions{3, false, PauseRule::Always};

// Order matters: key '1' selects entry 0, so each label's number is one above the mode value.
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

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
Vec3 Add(const Vec3& a, const Vec3& b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Mul(const Vec3& a, double s) { return Vec3{a.x * s, a.y * s, a.z * s}; }
double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Every component 0 or within 2^-500 to 2^500: then no square, product or
// ratio of two such vectors overflows or underflows.
bool Moderate(const Vec3& v) {
    for (int i = 0; i < 3; ++i) {
        const double m = std::fabs(v[i]);
        if (m != 0 && !(m >= 0x1p-500 && m <= 0x1p500)) return false;
    }
    return true;
}

// The line Near projects onto: through a along d = b - a.
struct NearLine {
    Vec3 a, d;
    double s;     // 1 / (d · d), for a moderate d
    Vec3 u;       // d / |d|, found through the scaled copy when d is far or tiny
    bool moderate;
    bool aimed;   // d has a direction
};

NearLine LineThrough(const Vec3& a, const Vec3& d) {
    NearLine line{a, d, 0.0, {0.0, 0.0, 0.0}, Moderate(d), false};
    line.aimed = Vec3Normalize(line.u, d) == 0;
    if (line.moderate && line.aimed) line.s = 1.0 / Dot(d, d);
    return line;
}

// The point of the line nearest to p. Moderate offsets on a moderate line
// keep the plain projection a + d × (((p - a) · d) / (d · d)); others go
// through the unit direction, the offset scaled by a power of two so that
// its products neither overflow nor underflow. NaN where the point cannot
// be represented (beyond the largest double), or the line has no
// direction (its ends infinitely far apart).
Vec3 Nearest(const NearLine& line, const Vec3& p) {
    const double NaN = std::nan("");
    if (!line.aimed) return Vec3{NaN, NaN, NaN};
    const Vec3 e = Sub(p, line.a);
    if (line.moderate && Moderate(e)) return Add(line.a, Mul(line.d, Dot(e, line.d) * line.s));
    const double m = std::fmax(std::fabs(e.x), std::fmax(std::fabs(e.y), std::fabs(e.z)));
    if (!(m < INFINITY)) return Vec3{NaN, NaN, NaN};
    if (m == 0) return line.a;
    const int k = std::ilogb(m);
    const Vec3 scaled{std::ldexp(e.x, -k), std::ldexp(e.y, -k), std::ldexp(e.z, -k)};
    const double t = std::ldexp(Dot(scaled, line.u), k);
    return Add(line.a, Mul(line.u, t));
}

}  // namespace

// Returns non-zero only when the user confirmed; on a cancel or a failed panel or control,
// `choice` is left unwritten.
int RunAlignPanel(GlobalLookup global, AlignChoice& choice) {
    PanelServices* services = LookupPanelServices(global);
    if (!services) return 0;
    PanelId panel = services->create("AlignPos", 0);
    if (!panel) return 0;
    AlignPanelState state{};
    services->global = global;
    // The key callback reaches the state through this member. The state is a local, which works
    // because open returns only when the panel has closed.
    services->userData = &state;
    state.placement = PanelPlacement();

    const ControlDescription modeDescription{9, 0, ModeItems, 0};
    const ControlDescription lockDescription{8, 0, nullptr, 0};
    state.mode = services->addControl(panel, "ChoiceControl", &modeDescription, "mode");
    // Stays null when the first control failed, so testing useLocks alone covers both.
    state.useLocks = state.mode ? services->addControl(panel, "BoolControl", &lockDescription, "use (A)xisLock")
                                : nullptr;
    int result = 0;
    if (state.useLocks) {
        SetControlInteger(state.mode, LastAlignSettings.mode);
        SetControlInteger(state.useLocks, LastAlignSettings.useLocks);
        SetControlX(state.useLocks, 37);
        result = OpenPanel(services, panel, AlignPanelKey, PlaceAtCentre<AlignPanelState>, 190, 60, state.placement);
        if (result) {
            // Read before destroy, which ends the controls' lifetime.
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
    Vec3 d = Sub(b, a);

    // Ends whose difference is beyond the largest double (1e308 either side
    // of the origin) still make a line: it is worked at half size, and each
    // target, a point between or near the ends, doubled (exact both ways).
    const bool halved = !Finite(d) && Finite(a) && Finite(b);
    if (halved) {
        a = Mul(a, 0.5);
        d = Sub(Mul(b, 0.5), a);
    }

    // Once per run. Ends that coincide give Near no line: no item moves.
    NearLine line{};
    Vec3 step{0.0, 0.0, 0.0};
    if (choice.mode == AlignNear) {
        if (d.x == 0 && d.y == 0 && d.z == 0) return;
        line = LineThrough(a, d);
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
            t = Nearest(line, halved ? Mul(p, 0.5) : p);
        } else if (choice.mode == AlignEqual) {
            t = Add(a, Mul(step, j));
        } else {
            t = Add(a, Mul(step, 0.5 * j * (j + 1)));
        }
        if (halved) t = Mul(t, 2.0);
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
            int exponent;
            WalkInverseWorldRotationScale(walk, parent, inverse, exponent);
            WalkWorldPosition(walk, parent, w);
            Vec3MulMat3Scaled(t, Sub(t, w), inverse, exponent);
            t = Add(t, QueryVector(info, parent, ParamPivotPosition, time));
        }
        const double values[3] = {t.x, t.y, t.z};
        WriteChannelKeys(run.services, info->channelGroup(item), values, 0, AllAxes);
        WorldWalkKeysWritten(walk, item);
    }
}

// Cancelling returns before EditItems is entered, so no item is changed.
int ActivateAlignPos(int, GlobalLookup global, void* local, void*) {
    EditRun run;
    if (const int status = BeginEditRun(global, local, AlignOptions, run); status != CommandGoesOn) return status;
    AlignChoice choice;
    if (!RunAlignPanel(global, choice)) return CommandDone;
    return EditItems(run, [&] { AlignItems(run, choice); });
}
