// Paste to local channels.
#include "module/Servers.h"

// Not built yet: each activation does nothing and reports done.
int ActivatePastePosition(int, GlobalLookup, void*, void*) { return 0; }
int ActivatePasteRotation(int, GlobalLookup, void*, void*) { return 0; }
int ActivatePasteScale(int, GlobalLookup, void*, void*) { return 0; }
