// Paste pivot position and rotation by host commands.
#include "module/Servers.h"

// Not built yet: each activation does nothing and reports done.
int ActivatePastePivotPosition(int, GlobalLookup, void*, void*) { return 0; }
int ActivatePastePivotRotation(int, GlobalLookup, void*, void*) { return 0; }
