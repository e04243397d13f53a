// Memorize an item; copy an item's vectors.
#include "module/Servers.h"

// Not built yet: each activation does nothing and reports done.
int ActivateMemItem(int, GlobalLookup, void*, void*) { return 0; }
int ActivateCopyMemVec(int, GlobalLookup, void*, void*) { return 0; }
