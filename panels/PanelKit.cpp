/*
 * Wraps the host's tagged value records in typed calls, so that panel code handles plain numbers,
 * text and callbacks. Setters fill a zeroed record and pass it to the control; getters name the
 * wanted type and take the answer from the record. A panel adds its controls, presets them, calls
 * OpenPanel, which returns when the panel closes, and reads the controls before destroying the
 * panel. The service record's data member must point to the panel's state before opening, because
 * the callbacks reach the state through it.
 */
#include "panels/PanelKit.h"

#include "scene/WorldTransform.h"

namespace {

void SetValue(Control* control, int tag, ValueRecord value) { control->set(control, tag, &value); }

void SetIntegerTag(Control* control, int tag, int integer) {
    ValueRecord value{};
    value.type = ValueInteger;
    value.value.integer = integer;
    SetValue(control, tag, value);
}

ValueRecord GetValue(Control* control, int tag, int type) {
    // Zeroed first, so a control that leaves the record untouched reads as 0.
    ValueRecord value{};
    value.type = type;
    control->get(control, tag, &value);
    return value;
}

void SetPanelAttribute(PanelServices* services, PanelId panel, int code, int value) {
    services->set(panel, code, &value);
}

}  // namespace

PanelServices* LookupPanelServices(GlobalLookup global) {
    return static_cast<PanelServices*>(global(PanelServicesName, 0));
}

Control* AddPlacedControl(PanelServices* services, PanelId panel, const PlacedControl& placed) {
    Control* control = services->addControl(panel, placed.kindName, &placed.description, placed.label);
    if (!control) return nullptr;
    SetIntegerTag(control, ControlX, placed.x);
    SetIntegerTag(control, ControlY, placed.y);
    return control;
}

bool AddPlacedControls(PanelServices* services, PanelId panel, const PlacedControl* table, int count, Control** out) {
    // Stops at the first refusal; the later entries of `out` keep what they held before the call.
    for (int i = 0; i < count; ++i)
        if (!(out[i] = AddPlacedControl(services, panel, table[i]))) return false;
    return true;
}

Vec3 SourcePosition(const EditRun& run, ItemId item) {
    Vec3 p{0.0, 0.0, 0.0};
    if (item)
        WorldPositionFromChannels(run.services.itemInfo, run.services.channelInfo, item,
                                  run.services.interfaceInfo->currentTime, p, run.driven);
    return p;
}

void SetControlNumber(Control* control, double number) {
    ValueRecord value{};
    value.type = ValueDouble;
    value.value.number = number;
    SetValue(control, ControlValue, value);
}

double ControlNumber(Control* control) { return GetValue(control, ControlValue, ValueDouble).value.number; }

void SetControlInteger(Control* control, int integer) { SetIntegerTag(control, ControlValue, integer); }

int ControlInteger(Control* control) { return GetValue(control, ControlValue, ValueInteger).value.integer; }

void SetControlText(Control* control, const char* text) {
    ValueRecord value{};
    value.type = ValueText;
    value.value.text = const_cast<char*>(text);  // the host only reads it
    SetValue(control, ControlValue, value);
}

void ControlText(Control* control, char* buffer, int length) {
    // Emptied first, so a control that writes nothing reads as "". The last byte is ended below as
    // well, so `length` must be at least 1.
    buffer[0] = 0;
    ValueRecord value{};
    value.type = ValueText;
    value.value.text = buffer;
    value.extra.textLength = length;
    control->get(control, ControlValue, &value);
    buffer[length - 1] = 0;
}

void SetControlX(Control* control, int x) { SetIntegerTag(control, ControlX, x); }

void SetControlEvent(Control* control, ControlCallback event, void* userData) {
    ValueRecord value{};
    // The pointer travels in `extra` beside the integer type. The user data goes in first, so the
    // callback is never set without it.
    value.type = ValueInteger;
    value.extra.pointer = userData;
    SetValue(control, ControlUserData, value);
    value.extra.pointer = reinterpret_cast<void*>(event);
    SetValue(control, ControlEventCallback, value);
}

void ActivateControl(Control* control) { SetIntegerTag(control, ControlActivate, 0); }

int OpenPanel(PanelServices* services, PanelId panel, PanelKeyFunction key, PanelCallback place, int width,
              int height, const PanelPosition& placement) {
    void* userData = services;
    services->set(panel, PanelUserData, &userData);
    services->set(panel, PanelKeyCallback, &key);
    services->set(panel, PanelPlaceCallback, &place);
    SetPanelAttribute(services, panel, PanelWidth, width);
    SetPanelAttribute(services, panel, PanelHeight, height);
    // Only y is set here; x comes from the `place` callback, which the host calls before the panel
    // shows.
    SetPanelAttribute(services, panel, PanelY, placement.y);
    return services->open(panel, PanelOpenFlags);
}
