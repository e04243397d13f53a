// The scale-positions tool.
#include "module/Servers.h"

// Not built yet: each activation does nothing and reports done.
int ActivateScaleTool(int, GlobalLookup, void*, void*) { return 0; }
