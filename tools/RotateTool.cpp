// The rotate tool.
#include "module/Servers.h"

// Not built yet: each activation does nothing and reports done.
int ActivateRotateTool(int, GlobalLookup, void*, void*) { return 0; }
