// The records the host serves the module, one file per service. Every
// entry checks what the module passed and logs misuse (`misuse ENTRY WHAT`)
// instead of crashing; they all serve the active host (Host::Active).
#pragma once

#include "module/host/AnimationEnvelopes.h"
#include "module/host/ChannelInfo.h"
#include "module/host/GenericLocal.h"
#include "module/host/InfoMessages.h"
#include "module/host/InterfaceInfo.h"
#include "module/host/ItemInfo.h"
#include "module/host/PanelServices.h"
#include "module/host/SceneInfo.h"
#include "module/host/ViewportInfo.h"

namespace qxhost {

class Host;

// The global lookup handed to every activation.
void* LookupService(const char* name, int useMode);

// Interface Info: refills the one record from the host's state and returns
// it. The record and its selection list stay as they are until the next
// call.
const InterfaceInfo* TakeInterfaceInfo(Host& host);

// Item Info: one version-5 record for all three names.
const ItemInfo5* ItemInfoRecord();

const ChannelInfo* ChannelInfoRecord();
const AnimationEnvelopes* EnvelopesRecord();
const InfoMessages* MessagesRecord();

// "LW Command Interface": the command function itself.
CommandFunction CommandRecord();
// The evaluation function of the generic local record (data: the host).
int EvaluateGenericCommand(void* data, const char* command);

// Scene Info: refilled at each call, like Interface Info.
const SceneInfo* TakeSceneInfo(Host& host);

// Viewport Info: one version-2 record for both names.
const ViewportInfo2* ViewportRecord();

// "LWPanelServices": the host's record (PanelState).
PanelServices* PanelRecord(Host& host);

// Records with exactly one version's members, for Host::exactRecords:
// Item Info 3, 4 or 5 and Viewport Info 1 or 2, each followed by trap
// slots that log misuse when called; Interface Info copied into a heap
// block of its own size (kept until the next lookup).
const void* ExactItemInfoRecord(int version);
const void* ExactViewportRecord(int version);
const InterfaceInfo* TakeExactInterfaceInfo(Host& host);

// The "Product Info" value for a build: bits 0-3 the product (1, Layout),
// bits 4-15 the build, bits 16-23 the major version (9).
std::uintptr_t ProductInfoValue(unsigned build);

}  // namespace qxhost
