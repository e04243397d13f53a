#include "panels/PanelKit.h"

namespace {

void SetValue(Control* control, int tag, ValueRecord value) { control->set(control, tag, &value); }

ValueRecord GetValue(Control* control, int tag, int type) {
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

Control* AddPlacedControl(PanelServices* services, PanelId panel, const char* kindName,
                          const ControlDescription& description, const char* label, int x, int y) {
    Control* control = services->addControl(panel, kindName, &description, label);
    if (!control) return nullptr;
    ValueRecord value{};
    value.type = ValueInteger;
    value.value.integer = x;
    SetValue(control, ControlX, value);
    value.value.integer = y;
    SetValue(control, ControlY, value);
    return control;
}

void SetControlNumber(Control* control, double number) {
    ValueRecord value{};
    value.type = ValueDouble;
    value.value.number = number;
    SetValue(control, ControlValue, value);
}

double ControlNumber(Control* control) { return GetValue(control, ControlValue, ValueDouble).value.number; }

void SetControlInteger(Control* control, int integer) {
    ValueRecord value{};
    value.type = ValueInteger;
    value.value.integer = integer;
    SetValue(control, ControlValue, value);
}

int ControlInteger(Control* control) { return GetValue(control, ControlValue, ValueInteger).value.integer; }

void SetControlText(Control* control, const char* text) {
    ValueRecord value{};
    value.type = ValueText;
    value.value.text = const_cast<char*>(text);  // the host only reads it
    SetValue(control, ControlValue, value);
}

void ControlText(Control* control, char* buffer, int length) {
    buffer[0] = 0;
    ValueRecord value{};
    value.type = ValueText;
    value.value.text = buffer;
    value.extra.textLength = length;
    control->get(control, ControlValue, &value);
    buffer[length - 1] = 0;
}

void SetControlX(Control* control, int x) {
    ValueRecord value{};
    value.type = ValueInteger;
    value.value.integer = x;
    SetValue(control, ControlX, value);
}

void SetControlEvent(Control* control, ControlCallback event, void* userData) {
    ValueRecord value{};
    value.type = ValueInteger;
    value.extra.pointer = userData;
    SetValue(control, ControlUserData, value);
    value.extra.pointer = reinterpret_cast<void*>(event);
    SetValue(control, ControlEventCallback, value);
}

void ActivateControl(Control* control) {
    ValueRecord value{};
    value.type = ValueInteger;
    value.value.integer = 0;
    SetValue(control, ControlActivate, value);
}

int OpenPanel(PanelServices* services, PanelId panel, PanelKeyFunction key, PanelCallback place, int width,
              int height, const PanelPosition& placement) {
    void* userData = services;
    services->set(panel, PanelUserData, &userData);
    services->set(panel, PanelKeyCallback, &key);
    services->set(panel, PanelPlaceCallback, &place);
    SetPanelAttribute(services, panel, PanelWidth, width);
    SetPanelAttribute(services, panel, PanelHeight, height);
    SetPanelAttribute(services, panel, PanelY, placement.y);
    return services->open(panel, PanelOpenFlags);
}
