// Turn items to face a target.
#include "module/Servers.h"

// Not built yet: each activation does nothing and reports done.
int ActivateTargetPos(int, GlobalLookup, void*, void*) { return 0; }
