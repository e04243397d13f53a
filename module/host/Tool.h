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
//
// Ownership: the table itself is the host's (the local record points to
// it). The activation fills every slot; the host never changes them, and a
// slot it calls and finds empty is a fault of the tool, which it skips (the
// headless host logs it as misuse). The instance is the tool's: the host
// hands it back unchanged as the first argument until it calls release, and
// never after. Events and draw accesses are the host's, valid for the call
// only. Every callback runs on the host's user-interface thread, one at a
// time.
struct ToolCallbackTable {
    // 1. The tool is dropped: free everything the instance owns, then the
    // instance; the instance may be null. Called once, last.
    void (*release)(void* instance);
    // 2. Draw into the view access->view through the access's operations,
    // positions in world coordinates; called for every view at each redraw.
    // Nothing is returned; drawing nothing is fine.
    void (*draw)(void* instance, const DrawAccess* access);
    // 3. A text for the host's status line, tool-owned and valid until the
    // next call; "" (or null) for none.
    const char* (*help)(void* instance, const ToolEvent* event);
    // 4. Non-zero when the views need a redraw after the last call.
    int (*dirty)(void* instance);
    // 5. The number of handles N, 0 or above; the host then asks for
    // handles 0 to N - 1 and lets the user pick among them.
    int (*count)(void* instance, const ToolEvent* event);
    // 6. Handle `handle`'s world position into out[3] (event->view is the
    // view asking): returns the handle number plus 1, or 0, with `out`
    // untouched, when the handle does not exist now. The host places the
    // handle there, or offers none for 0.
    int (*handle)(void* instance, const ToolEvent* event, int handle, double out[3]);
    // 7. A drag begins: the handle it should take, or 0. The tools answer 0.
    int (*start)(void* instance, const ToolEvent* event);
    // 8. One drag step on `handle`: returns the handle number (the host goes
    // on dragging it), or -1 when the step is refused (the host stops the
    // drag). Anything else is a fault.
    int (*adjust)(void* instance, const ToolEvent* event, int handle);
    // 9. The mouse button went down (event->flags holds the modifiers);
    // returns 0.
    int (*down)(void* instance, const ToolEvent* event);
    // 10, 11. The mouse moved with no button down; the button went up.
    void (*move)(void* instance, const ToolEvent* event);
    void (*up)(void* instance, const ToolEvent* event);
    // 12. A numbered host event on the tool; the tools answer code 0 with a
    // "Refresh" and ignore the others.
    void (*event)(void* instance, int code);
    // 13. The tool's options panel, tool-owned, or null for none.
    void* (*panel)(void* instance);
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
