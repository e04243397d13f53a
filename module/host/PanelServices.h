// "LWPanelServices": modal panels with controls.
#pragma once

#include "HostCommon.h"

extern "C" {

inline constexpr char PanelServicesName[] = "LWPanelServices";

using PanelId = void*;

// Panel attribute codes of PanelServices::set.
inline constexpr int PanelX = 0;              // int
inline constexpr int PanelY = 1;              // int
inline constexpr int PanelWidth = 2;          // int
inline constexpr int PanelHeight = 3;         // int
inline constexpr int PanelPlaceCallback = 9;  // PanelCallback, called before the panel shows
inline constexpr int PanelUserData = 12;      // void*, handed to the panel callbacks
inline constexpr int PanelKeyCallback = 13;   // PanelKeyFunction

// Open flags the module passes.
inline constexpr int PanelOpenFlags = 3;

// Control tags of Control::get / Control::set.
inline constexpr int ControlX = 0;
inline constexpr int ControlY = 1;
inline constexpr int ControlValue = 4;
inline constexpr int ControlEventCallback = 14;  // ControlCallback in the pointer slot
inline constexpr int ControlUserData = 16;       // void* in the pointer slot
inline constexpr int ControlActivate = 21;       // integer 0: give the field the focus

// Value record types.
inline constexpr int ValueText = 1;
inline constexpr int ValueInteger = 2;
inline constexpr int ValueDouble = 3;

// A value passed to Control::get / Control::set. Type 1: text buffer and its
// length (get fills the buffer, terminated). Type 2: integer, and for tags
// 14 and 16 the pointer. Type 3: double.
struct ValueRecord {
    int type;
    union {
        char* text;
        int integer;
        double number;
    } value;
    union {
        int textLength;
        void* pointer;
    } extra;
};

// Description of a control for addControl.
struct ControlDescription {
    int kind;
    int width;
    const char* const* items;  // ChoiceControl items, TextControl lines; null-ended
    int flag;
};

struct Control;
using ControlCallback = void (*)(Control* control, void* userData);
using PanelCallback = void (*)(PanelId panel, void* userData);
// Returns 1 when the key was handled, 0 when not.
using PanelKeyFunction = int (*)(PanelId panel, void* userData, std::uint16_t key);

// A control; host-owned, valid until its panel is destroyed.
struct Control {
    void (*get)(Control* control, int tag, ValueRecord* value);
    void (*set)(Control* control, int tag, ValueRecord* value);
    void* priv;  // the host's
};

struct PanelServices {
    // Creates a panel titled `title` (borrowed); flags 0. Null on failure.
    PanelId (*create)(const char* title, int flags);
    // Destroys the panel and its controls.
    void (*destroy)(PanelId panel);
    // Shows the panel modally; returns when it closes, non-zero when the
    // user confirmed.
    int (*open)(PanelId panel, int flags);
    // Closes an open panel (from one of its callbacks).
    void (*close)(PanelId panel);
    // Sets a panel attribute (Panel*) from *value.
    void (*set)(PanelId panel, int code, void* value);
    // Adds a control of kind `kindName` ("FloatControl", ...); label borrowed.
    // Null on failure.
    Control* (*addControl)(PanelId panel, const char* kindName, const ControlDescription* description,
                           const char* label);
    void* userData;       // the module's
    GlobalLookup global;  // the module's
};

}  // extern "C"

// The 64-bit layout Layout hands out (see ModuleDescriptor.h).
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(offsetof(ValueRecord, value) == 8);
static_assert(offsetof(ValueRecord, extra) == 16);
static_assert(sizeof(ValueRecord) == 24);
static_assert(offsetof(ControlDescription, items) == 8);
static_assert(offsetof(ControlDescription, flag) == 16);
#endif
static_assert(offsetof(PanelServices, userData) == 6 * sizeof(void*));
static_assert(offsetof(PanelServices, global) == 7 * sizeof(void*));
