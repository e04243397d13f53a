// Where the panel commands put their panels: centred on the desktop for a
// 320 x 250 panel.
#pragma once

struct PanelPosition {
    int x;
    int y;
};

// The desktop's client rectangle (right, bottom). On Windows it asks the
// desktop window; elsewhere it is a fixed 1920 x 1080 desktop.
void DesktopSize(int& right, int& bottom);

// x = (right - 320) >> 1, y = (bottom - 250) >> 1.
PanelPosition PanelPlacement();
