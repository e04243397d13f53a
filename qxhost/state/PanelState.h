// The panels the module has made through "LWPanelServices", with their
// controls: host-owned, so that the module's Control* and PanelId stay
// valid until it destroys the panel or the module is unloaded.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "module/host/PanelServices.h"

namespace qxhost {

enum class ControlValueKind { None, Number, Integer, Text };

struct Panel;

// Control must stay first: the module holds Control*, the host casts back.
struct ControlState {
    Control record;
    Panel* panel = nullptr;
    std::string kindName;
    ControlValueKind valueKind = ControlValueKind::None;
    std::string label;
    ControlDescription description{};
    std::vector<std::string> items;  // choice items or text lines, copied
    double number = 0;
    long long integer = 0;
    std::string text;
    int x = 0, y = 0;
    ControlCallback event = nullptr;
    void* eventData = nullptr;
};
static_assert(offsetof(ControlState, record) == 0);

struct Panel {
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;
    PanelCallback place = nullptr;
    PanelKeyFunction key = nullptr;
    void* userData = nullptr;
    std::vector<std::unique_ptr<ControlState>> controls;
    bool open = false;
    bool closedByModule = false;
};

struct PanelState {
    // The record handed out (its entries set by the lookup); its two data
    // members belong to the module.
    PanelServices record{};
    std::vector<std::unique_ptr<Panel>> panels;
    bool anyOpen = false;
    // The panel closed last, as it stood when it closed, for a front end
    // that lays the panel out as a form and shows what a button's callback
    // changed after the module destroyed the panel.
    struct ClosedControl {
        std::string kindName;
        std::string label;
        std::string value;  // in log form: a number, a text in quotes, "-"
        std::vector<std::string> items;
        ControlDescription description{};
        int x = 0, y = 0;
    };
    struct ClosedPanel {
        std::string title;
        int width = 0, height = 0;
        std::vector<ClosedControl> controls;
    };
    ClosedPanel closed;

    // Destroys every panel the module left behind and forgets the
    // module's data members (at unload).
    void DestroyAll() {
        panels.clear();
        anyOpen = false;
        record.userData = nullptr;
        record.global = nullptr;
    }
};

}  // namespace qxhost
