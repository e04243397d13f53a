// The activation functions of the sixteen servers, in table order. Each
// lives in the folder of its subsystem.
#pragma once

#include "module/host/ModuleDescriptor.h"

// All sixteen functions share one signature so that each fits the activation column of the server
// table. The first four are registered under the layout tool class, with no tags. Since local is
// untyped, each function must cast it to the type that its own server class receives.
int ActivateRotateTool(int version, GlobalLookup global, void* local, void* serverData);
int ActivateMoveTool(int version, GlobalLookup global, void* local, void* serverData);
int ActivateVectorMoveTool(int version, GlobalLookup global, void* local, void* serverData);
int ActivateScaleTool(int version, GlobalLookup global, void* local, void* serverData);
// From here on the servers are registered under the generic class, each with a tag list for its
// user name and group.
int ActivateMemItem(int version, GlobalLookup global, void* local, void* serverData);
int ActivateCopyMemVec(int version, GlobalLookup global, void* local, void* serverData);
int ActivatePastePosition(int version, GlobalLookup global, void* local, void* serverData);
int ActivatePasteRotation(int version, GlobalLookup global, void* local, void* serverData);
int ActivatePasteScale(int version, GlobalLookup global, void* local, void* serverData);
int ActivatePastePivotPosition(int version, GlobalLookup global, void* local, void* serverData);
int ActivatePastePivotRotation(int version, GlobalLookup global, void* local, void* serverData);
int ActivatePasteWorldPosition(int version, GlobalLookup global, void* local, void* serverData);
int ActivatePasteWorldRotation(int version, GlobalLookup global, void* local, void* serverData);
// A change of name or signature here must be matched in the server table.
int ActivateTargetPos(int version, GlobalLookup global, void* local, void* serverData);
int ActivateRotatePos(int version, GlobalLookup global, void* local, void* serverData);
int ActivateAlignPos(int version, GlobalLookup global, void* local, void* serverData);
