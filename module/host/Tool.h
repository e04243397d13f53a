// The LayoutTool contract: the local record of a tool activation, the
// callback table the tool fills, the tool event and the draw access.
#pragma once

#include "HostCommon.h"

extern "C" {

// Tool event flags: the user holds the constrain modifier.
inline constexpr unsigned ToolEventConstrain = 8;

// Passed by the host to the callbacks that take an event. Host-owned,
// valid for the call.
struct ToolEvent {
    double displacement[3];  // drag displacement since mouse-down, world units
    int position[2];         // drag position in pixels: horizontal, vertical
    unsigned flags;          // ToolEventConstrain, ...
    int view;                // view in which the event happens
};

// Drawing operations; `context` is the draw access's member 2. Positions are
// world coordinates. Members are counted as pointer-sized slots from 1.
struct DrawAccess {
    int view;                                              // 1: view drawn
    void* context;                                         // 2
    void (*setColour)(void* context, const float rgba[4]); // 3
    void (*setPattern)(void* context, int pattern);        // 4: 0 solid, 1 dashed
    void (*setTexture)(void* context, int, void*);         // 5: unused
    void (*setCoordinates)(void* context, int);            // 6: unused
    void (*point)(void* context, const double p[3], int);  // 7: unused
    void (*line)(void* context, const double from[3], const double to[3], int coordinates);  // 8
    void (*triangle)(void* context, const double a[3], const double b[3], const double c[3],
                     int coordinates);                                                         // 9
    void (*quad)(void* context, const double a[3], const double b[3], const double c[3],
                 const double d[3], int coordinates);                                          // 10
    void (*circle)(void* context, const double centre[3], double radius, int);                // 11: unused
    void (*text)(void* context, const double position[3], const char* text, int justify,
                 int coordinates);                                                             // 12
    double viewPosition[3];   // 13-15: the eye position of the view drawn
    double viewDirection[3];  // 16-18
};

// The thirteen callbacks a tool activation fills, in slot order (from 1).
struct ToolCallbackTable {
    void (*release)(void* instance);                                         // 1
    void (*draw)(void* instance, const DrawAccess* access);                  // 2
    const char* (*help)(void* instance, const ToolEvent* event);             // 3
    int (*dirty)(void* instance);                                            // 4
    int (*count)(void* instance, const ToolEvent* event);                    // 5
    int (*handle)(void* instance, const ToolEvent* event, int handle, double out[3]);  // 6
    int (*start)(void* instance, const ToolEvent* event);                    // 7
    int (*adjust)(void* instance, const ToolEvent* event, int handle);       // 8
    int (*down)(void* instance, const ToolEvent* event);                     // 9
    void (*move)(void* instance, const ToolEvent* event);                    // 10
    void (*up)(void* instance, const ToolEvent* event);                      // 11
    void (*event)(void* instance, int code);                                 // 12
    void* (*panel)(void* instance);                                          // 13
};

// The local record of a tool activation: the tool stores its instance in
// member 1 and fills the table member 2 points to.
struct ToolLocal {
    void* instance;
    ToolCallbackTable* callbacks;
};

}  // extern "C"

static_assert(offsetof(DrawAccess, context) == 1 * sizeof(void*));
static_assert(offsetof(DrawAccess, setColour) == 2 * sizeof(void*));
static_assert(offsetof(DrawAccess, setPattern) == 3 * sizeof(void*));
static_assert(offsetof(DrawAccess, line) == 7 * sizeof(void*));
static_assert(offsetof(DrawAccess, triangle) == 8 * sizeof(void*));
static_assert(offsetof(DrawAccess, quad) == 9 * sizeof(void*));
static_assert(offsetof(DrawAccess, text) == 11 * sizeof(void*));
static_assert(offsetof(ToolCallbackTable, release) == 0);
static_assert(offsetof(ToolCallbackTable, adjust) == 7 * sizeof(void*));
static_assert(offsetof(ToolCallbackTable, event) == 11 * sizeof(void*));
static_assert(sizeof(ToolCallbackTable) == 13 * sizeof(void*));
static_assert(offsetof(ToolLocal, callbacks) == sizeof(void*));
