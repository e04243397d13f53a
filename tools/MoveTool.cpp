// The two move tools.
#include "module/Servers.h"

// Not built yet: each activation does nothing and reports done.
int ActivateMoveTool(int, GlobalLookup, void*, void*) { return 0; }
int ActivateVectorMoveTool(int, GlobalLookup, void*, void*) { return 0; }
