// Viewport Info: the views of the host's viewports. "LW Viewport Info" is
// ViewportInfo1; "LW Viewport Info 2" appends the pixel-size query.
#pragma once

#include "HostCommon.h"

extern "C" {

inline constexpr char ViewportInfo1Name[] = "LW Viewport Info";
inline constexpr char ViewportInfo2Name[] = "LW Viewport Info 2";

struct ViewportInfo1 {
    // Number of views.
    int (*count)();
    // View type of a view: 0 none (nothing is drawn), 1-6 orthographic,
    // 7 and above perspective-like. 0 for an unknown view.
    int (*type)(int view);
    // The view's eye position into out[3].
    void (*position)(int view, double out[3]);
};

struct ViewportInfo2 {
    ViewportInfo1 base;
    // World length that `pixels` pixels cover in the view at the point
    // `centre[3]`.
    double (*pixelSize)(int view, double pixels, const double centre[3]);
};

}  // extern "C"

static_assert(offsetof(ViewportInfo2, pixelSize) == 3 * sizeof(void*));
