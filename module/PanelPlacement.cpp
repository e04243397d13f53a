/*
 * Computes the top-left corner that centres a fixed-size panel on the desktop.
 */
#include "module/PanelPlacement.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

void DesktopSize(int& right, int& bottom) {
#if defined(_WIN32)
    RECT rect{0, 0, 0, 0};
    GetClientRect(GetDesktopWindow(), &rect);
    right = rect.right;
    bottom = rect.bottom;
#else
    right = 1920;
    bottom = 1080;
#endif
}

PanelPosition PanelPlacement() {
    int right = 0, bottom = 0;
    DesktopSize(right, bottom);
    // A 1920 x 1080 desktop gives (800, 415); one smaller than the panel gives negative
    // coordinates.
    return PanelPosition{(right - 320) >> 1, (bottom - 250) >> 1};
}
