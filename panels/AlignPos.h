// The align command's remembered settings and its parts, for tests.
#pragma once

#include <cstdint>

#include "commands/EditRun.h"

// Modes of the align command.
inline constexpr int AlignNear = 0;
inline constexpr int AlignEqual = 1;
inline constexpr int AlignStep = 2;

// The last confirmed panel settings, module-wide, 0 at load.
struct AlignPosSettings {
    std::int8_t mode = 0;
    std::int8_t useLocks = 0;
};
extern AlignPosSettings LastAlignSettings;

// The panel's result.
struct AlignChoice {
    int mode = 0;
    int useLocks = 0;
};

// Shows the panel "AlignPos" preset from LastAlignSettings. Non-zero when
// the user confirmed; `choice` and LastAlignSettings then hold the panel's
// values. 0 when the service is missing, the panel or one of its controls
// cannot be made, or the user cancelled.
int RunAlignPanel(GlobalLookup global, AlignChoice& choice);

// Moves the inner selected items (second-to-last back to the second) onto
// the line from the last selected item to the first, keyed at the current
// time in each item's parent space. Near with the first and last items at
// one place has no line: nothing is keyed.
void AlignItems(const EditRun& run, const AlignChoice& choice);
