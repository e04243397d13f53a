// Paste world position and rotation.
#include "module/Servers.h"

// Not built yet: each activation does nothing and reports done.
int ActivatePasteWorldPosition(int, GlobalLookup, void*, void*) { return 0; }
int ActivatePasteWorldRotation(int, GlobalLookup, void*, void*) { return 0; }
