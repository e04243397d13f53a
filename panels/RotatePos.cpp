// Rotate keyed motion paths about a centre.
#include "module/Servers.h"

// Not built yet: each activation does nothing and reports done.
int ActivateRotatePos(int, GlobalLookup, void*, void*) { return 0; }
