// A picture of an open panel as a person sees it: the title bar with the
// title, the panel's area at the size the module set, each control at its
// x, y drawn as its kind looks with its label and its value as it stands,
// and the host's OK and Cancel below. What the module gives is drawn as
// given: controls that overlap, or reach past the panel's width, do so in
// the picture too (the picture grows to show them).
//
// Panel units are pixels; the picture draws them twice as large.
#pragma once

#include <string>

#include "qxhost/state/PanelState.h"

namespace qxhost {

std::string RenderPanelPicture(const Panel& panel);

}  // namespace qxhost
