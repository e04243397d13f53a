// Binding the host's services by build number, and the small shared
// operations around it: error reporting, the world-frame default, the two
// reference items, the refresh rule and dynamic update.
#pragma once

#include <cstdint>

#include "math/Math.h"
#include "module/host/AnimationEnvelopes.h"
#include "module/host/ChannelInfo.h"
#include "module/host/GenericLocal.h"
#include "module/host/InfoMessages.h"
#include "module/host/InterfaceInfo.h"
#include "module/host/ItemInfo.h"
#include "module/host/Tool.h"
#include "module/host/ViewportInfo.h"

// The host build, 0-4095: bits 4-15 of the "Product Info" value.
unsigned HostBuild(GlobalLookup global);

// Which driven-channel test a host needs. Unset drives nothing.
enum class ControlTestVariant { Unset, Legacy, Current };

// Handle-scale variants of the tools.
enum class HandleScaleVariant { Fixed, ViewDistance, PixelSize };

// What differs between host versions, for one range of builds: service
// names and behaviours. Every build threshold the module knows is a row
// boundary of the profile table; nothing else compares build numbers.
struct HostProfile {
    unsigned firstBuild;  // the range runs to the next row's first build - 1
    const char* interfaceInfoName;
    const char* itemInfoName;
    const char* viewportInfoName;
    const char* refreshCommand;       // "RefreshNow" or "DirtyMotion"
    bool refreshBeforeRead;           // commands refresh motion before reading; refreshMask all bits
    bool refreshAfterAdjust;          // tools issue "Refresh" after each drag step
    bool drivenFlagsFromInterface;    // DrivenTestFlags: the Interface Info's, else 0x80
    HandleScaleVariant handleScale;
    ControlTestVariant controlTest;
};

// The row for `hostBuild` (builds above 4095 take the last row).
const HostProfile& HostProfileFor(unsigned hostBuild);

// The services of one command run. Valid for that run only.
struct HostServices {
    const InfoMessages* messages;
    const InterfaceInfo* interfaceInfo;
    const ItemInfo3* itemInfo;  // version 3, 4 or 5 by build; 5 above 1291
    const ChannelInfo* channelInfo;
    const AnimationEnvelopes* envelopes;
    unsigned hostBuild;
    const char* refreshCommand;      // "RefreshNow" or "DirtyMotion"
    ControlTestVariant controlTest;  // the driven test this host needs
};

// How a command run tells driven vectors: the bound host's variant and the
// run's DrivenTestFlags.
struct DrivenTest {
    ControlTestVariant variant;
    unsigned generalFlags;  // only bits 0x80 and 0x800 count
};

struct ToolServices;

// Called after each drag adjustment with the bundle's command function.
using PostAdjustFunction = void (*)(CommandFunction command);
// Handle-scale variants: buffer holds {base, scale} on entry; on return both
// hold the world-space scale of the handles at `centre`. They read the
// bundle's viewport services.
using ScaleByViewFunction = void (*)(double buffer[2], const ToolServices& services, int view, const Vec3& centre);
using ScaleByDrawFunction = void (*)(double buffer[2], const ToolServices& services, const DrawAccess* access,
                                     const Vec3& centre);

// The services of one tool instance; lives inside the instance.
struct ToolServices {
    GlobalLookup globalLookup;  // stored by the tool before BindToolServices
    const InfoMessages* messages;
    const ItemInfo3* itemInfo;
    const ChannelInfo* channelInfo;
    const AnimationEnvelopes* envelopes;
    CommandFunction command;
    const ViewportInfo1* viewportInfo;  // the version-2 record's first part from build 832
    PostAdjustFunction postAdjust;
    ScaleByViewFunction scaleByView;
    ScaleByDrawFunction scaleByDraw;
    const char* interfaceInfoName;
    const char* refreshCommand;
    std::uint32_t refreshMask;  // 0 up to build 1165, all bits above
    unsigned hostBuild;
    const ViewportInfo2* viewportInfo2;  // "LW Viewport Info 2" from build 832, else null
};

// Fills `services` for a command run. 0 on success; 2 when a service is
// missing (no message; refreshCommand and the driven test left unset).
int BindHostServices(GlobalLookup global, HostServices& services);

// Completes `services` (globalLookup already stored). 0 on success; 2 when
// a service is missing ("err" shown when the messages exist).
int BindToolServices(ToolServices& services);

// The Item Info service for the build, or null.
const ItemInfo3* LookupItemInfo(GlobalLookup global, unsigned hostBuild);

// The Interface Info name for the build.
const char* InterfaceInfoNameFor(unsigned hostBuild);

// Shows the error "err" when "Info Messages 2" can be looked up.
void ReportError(GlobalLookup global);

// Warns "World Coord Mode", then gives the world origin and identity frames.
void UseWorldCoordinates(const InfoMessages* messages, Vec3& centre, Mat3& frame, Mat3& inverseFrame);

// The first active object whose name begins with "#qx_coordinate", or 0.
// Shows "Using Specific Center" through `messages` (may be null) when found.
ItemId FindCoordinateItem(const InfoMessages* messages, const ItemInfo3* itemInfo);

// The memorized item when it is still in the scene; otherwise forgets it
// and returns 0.
ItemId ValidateReferenceItem(const ItemInfo3* itemInfo);

// The memorized item (0 = none); set by the memorize command.
extern ItemId ReferenceItem;

// Issues "DynamicUpdate N" through the local's command evaluation.
void SetDynamicUpdate(const GenericLocal* local, int mode);

// Above build 1165 with general flags 0x80 or 0x800: issues the refresh
// command so the host brings motion up to date. Returns true when it did,
// after which the caller reads the selection again.
bool RefreshBeforeRead(const HostServices& services, const GenericLocal* local);

// The general flags the driven tests take: the Interface Info's above build
// 598, else 0x80.
unsigned DrivenTestFlags(const HostServices& services);

// The run's driven test: the bound variant with DrivenTestFlags.
DrivenTest RunDrivenTest(const HostServices& services);

// The variants, exposed for tests.
void PostAdjustRefresh(CommandFunction command);
void PostAdjustNothing(CommandFunction command);
void ScaleByViewFixed(double buffer[2], const ToolServices& services, int view, const Vec3& centre);
void ScaleByDrawFixed(double buffer[2], const ToolServices& services, const DrawAccess* access, const Vec3& centre);
void ScaleByViewDistance(double buffer[2], const ToolServices& services, int view, const Vec3& centre);
void ScaleByDrawDistance(double buffer[2], const ToolServices& services, const DrawAccess* access,
                         const Vec3& centre);
void ScaleByViewPixels(double buffer[2], const ToolServices& services, int view, const Vec3& centre);
void ScaleByDrawPixels(double buffer[2], const ToolServices& services, const DrawAccess* access, const Vec3& centre);
