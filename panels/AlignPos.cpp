// Line items up between the first and the last.
#include "module/Servers.h"

// Not built yet: each activation does nothing and reports done.
int ActivateAlignPos(int, GlobalLookup, void*, void*) { return 0; }
