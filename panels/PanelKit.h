// What the three panel commands share around the host's panel service:
// the lookup, placed controls, typed control values, and opening a panel
// with the common attributes (user data, key and placement callbacks, size,
// centred position).
#pragma once

#include "commands/EditRun.h"
#include "math/Math.h"
#include "module/PanelPlacement.h"
#include "module/host/PanelServices.h"

// "LWPanelServices", or null.
PanelServices* LookupPanelServices(GlobalLookup global);

// A control of a panel's table: what to add and where.
struct PlacedControl {
    const char* kindName;
    ControlDescription description;
    const char* label;
    int x, y;
};

// Adds a control and moves it to (x, y). Null when the host refuses it.
Control* AddPlacedControl(PanelServices* services, PanelId panel, const PlacedControl& placed);

// Adds table[0 .. count) into out[]. False as soon as one is refused.
bool AddPlacedControls(PanelServices* services, PanelId panel, const PlacedControl* table, int count, Control** out);

void SetControlNumber(Control* control, double value);
double ControlNumber(Control* control);
void SetControlInteger(Control* control, int value);
int ControlInteger(Control* control);
void SetControlText(Control* control, const char* text);
// Reads the control's text into buffer[length], terminated.
void ControlText(Control* control, char* buffer, int length);
void SetControlX(Control* control, int x);
// The event callback and its user data.
void SetControlEvent(Control* control, ControlCallback event, void* userData);
// Gives the control the input focus (tag 21 with the integer 0).
void ActivateControl(Control* control);

// Sets the panel's user data to the service record itself, its key and
// placement callbacks, its width and height and the y of `placement`, and
// opens it. The open result: non-zero when confirmed. The caller reads the
// controls back, then destroys the panel.
int OpenPanel(PanelServices* services, PanelId panel, PanelKeyFunction key, PanelCallback place, int width,
              int height, const PanelPosition& placement);

// Panel callbacks get the service record as their user data; the module's
// panel state hangs on its data member.
template <class State>
State* PanelStateOf(void* userData) {
    return static_cast<State*>(static_cast<PanelServices*>(userData)->userData);
}

// The placement callback of a panel whose state holds `placement`: sets the
// panel's x to the centred x.
template <class State>
void PlaceAtCentre(PanelId panel, void* userData) {
    auto* services = static_cast<PanelServices*>(userData);
    int x = PanelStateOf<State>(userData)->placement.x;
    services->set(panel, PanelX, &x);
}

// Keys that close every panel.
constexpr bool IsCloseKey(unsigned key) { return key == 13 || key == 100; }
inline constexpr unsigned TabKey = 9;

// The key callback of a panel whose state holds `controls`: the close keys
// close it, Tab gives controls[Focus] the focus; other keys are not
// handled.
template <class State, int Focus>
int CloseOrFocusKey(PanelId panel, void* userData, std::uint16_t key) {
    if (IsCloseKey(key)) {
        static_cast<PanelServices*>(userData)->close(panel);
        return 1;
    }
    if (key == TabKey) {
        ActivateControl(PanelStateOf<State>(userData)->controls[Focus]);
        return 1;
    }
    return 0;
}

// The world position of `item` at the run's time (the run's driven test),
// or the origin for none: where a panel's source buttons take a point from.
Vec3 SourcePosition(const EditRun& run, ItemId item);
