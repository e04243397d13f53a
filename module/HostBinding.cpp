/*
 * Chooses service names and behaviours from one table by the host's build number, looks the
 * services up through the host's lookup function and fills the record that a command run or tool
 * instance works from. The tool binding also turns table columns into function pointers, so
 * drawing and dragging need no build test. The refresh and driven-test helpers go back to the
 * table through the stored build, so they need a bound record. The memorized item is a single
 * global shared by all callers.
 */
#include "module/HostBinding.h"

#include <cstdio>
#include <cstring>

#include "module/host/CommandInterface.h"
#include "module/host/ProductInfo.h"

// Holds an id, not a pointer, and may outlive its item: go through ValidateReferenceItem before
// using it.
ItemId ReferenceItem = 0;

namespace {

using HS = HandleScaleVariant;
using CT = ControlTestVariant;

// The host profiles by build, ascending; each row holds from its first
// build to the next row's.
constexpr HostProfile Profiles[] = {
    {0, InterfaceInfo3Name, ItemInfo3Name, ViewportInfo1Name, "RefreshNow", false, true, false, HS::Fixed, CT::Legacy},
    {573, InterfaceInfo3Name, ItemInfo3Name, ViewportInfo1Name, "RefreshNow", false, false, false, HS::Fixed,
     CT::Legacy},
    {599, InterfaceInfo4Name, ItemInfo3Name, ViewportInfo1Name, "RefreshNow", false, false, true, HS::ViewDistance,
     CT::Legacy},
    {801, InterfaceInfo5Name, ItemInfo3Name, ViewportInfo1Name, "RefreshNow", false, false, true, HS::ViewDistance,
     CT::Legacy},
    {832, InterfaceInfo5Name, ItemInfo3Name, ViewportInfo2Name, "RefreshNow", false, false, true, HS::PixelSize,
     CT::Legacy},
    {998, InterfaceInfo5Name, ItemInfo4Name, ViewportInfo2Name, "RefreshNow", false, false, true, HS::PixelSize,
     CT::Legacy},
    {1166, InterfaceInfo5Name, ItemInfo4Name, ViewportInfo2Name, "RefreshNow", true, false, true, HS::PixelSize,
     CT::Legacy},
    {1292, InterfaceInfo5Name, ItemInfo5Name, ViewportInfo2Name, "RefreshNow", true, false, true, HS::PixelSize,
     CT::Legacy},
    {1539, InterfaceInfo7Name, ItemInfo5Name, ViewportInfo2Name, "DirtyMotion", true, false, true, HS::PixelSize,
     CT::Current},
};

constexpr char CoordinateItemPrefix[] = "#qx_coordinate";
// sizeof counts the closing NUL, so this is 14, and a name with more text after the prefix still
// matches.
constexpr std::size_t CoordinateItemPrefixLength = sizeof CoordinateItemPrefix - 1;

double Distance(const double a[3], const Vec3& b) { return Vec3Length(Vec3{a[0] - b.x, a[1] - b.y, a[2] - b.z}); }

// Above type 6 the distance replaces both entries, so the base is lost: a viewer at (0, 0, 5) with
// the centre at the origin gives {5, 5}. For other types the position is ignored and the base is
// copied into the scale.
void ScaleByDistance(double buffer[2], int type, const double position[3], const Vec3& centre) {
    if (type > 6) {
        double d = Distance(position, centre);
        buffer[0] = d;
        buffer[1] = d;
    } else {
        buffer[1] = buffer[0];
    }
}

// Passes the incoming scale, buffer[1], to the host and overwrites both entries with the answer.
// It needs viewportInfo2, which BindToolServices guarantees on success, since each PixelSize row
// also names the version-2 record.
void ScaleByPixels(double buffer[2], const ToolServices& services, int view, const Vec3& centre) {
    const double at[3] = {centre.x, centre.y, centre.z};
    double s = services.viewportInfo2->pixelSize(view, buffer[1], at);
    buffer[0] = s;
    buffer[1] = s;
}

}  // namespace

// The last row that starts at or below the build wins, which relies on the ascending order. Build
// 900 passes the rows up to 832 and fails 998, so it gets the 832 row. The first row starts at 0,
// so there is always a match.
const HostProfile& HostProfileFor(unsigned hostBuild) {
    const HostProfile* row = &Profiles[0];
    for (const HostProfile& p : Profiles)
        if (p.firstBuild <= hostBuild) row = &p;
    return *row;
}

unsigned HostBuild(GlobalLookup global) {
    // The returned pointer is itself the number and is never dereferenced: 0x48E3 holds build
    // 0x48E, which is 1166.
    return ProductInfoBuild(reinterpret_cast<std::uintptr_t>(global(ProductInfoName, 0)));
}

const char* InterfaceInfoNameFor(unsigned hostBuild) { return HostProfileFor(hostBuild).interfaceInfoName; }

// Whatever version the build calls for, the record is read through the version-3 type, so only
// members of that layout are reachable here.
const ItemInfo3* LookupItemInfo(GlobalLookup global, unsigned hostBuild) {
    return static_cast<const ItemInfo3*>(global(HostProfileFor(hostBuild).itemInfoName, 0));
}

// The build must be known first, because two of the service names depend on it. On a return of 2
// the pointers already stored may be null, so the record must not be used.
int BindHostServices(GlobalLookup global, HostServices& services) {
    services.hostBuild = HostBuild(global);
    const HostProfile& profile = HostProfileFor(services.hostBuild);
    services.interfaceInfo = static_cast<const InterfaceInfo*>(global(profile.interfaceInfoName, 0));
    services.itemInfo = LookupItemInfo(global, services.hostBuild);
    services.messages = static_cast<const InfoMessages*>(global(InfoMessagesName, 0));
    services.channelInfo = static_cast<const ChannelInfo*>(global(ChannelInfoName, 0));
    services.envelopes = static_cast<const AnimationEnvelopes*>(global(AnimationEnvelopesName, 0));
    if (!services.interfaceInfo || !services.itemInfo || !services.messages || !services.channelInfo ||
        !services.envelopes)
        return 2;
    services.refreshCommand = profile.refreshCommand;
    services.controlTest = profile.controlTest;
    return 0;
}

int BindToolServices(ToolServices& services) {
    GlobalLookup global = services.globalLookup;
    services.messages = static_cast<const InfoMessages*>(global(InfoMessagesName, 0));
    // Without the messages service no error can be shown, so this exit is silent, unlike the later
    // one.
    if (!services.messages) return 2;
    unsigned build = HostBuild(global);
    services.hostBuild = build;
    const HostProfile& profile = HostProfileFor(build);
    // The version-2 record begins with the version-1 one.
    services.viewportInfo2 = nullptr;
    // The name in the row decides which record type the returned pointer is cast to, so the two
    // must change together.
    if (std::strcmp(profile.viewportInfoName, ViewportInfo2Name) == 0) {
        services.viewportInfo2 = static_cast<const ViewportInfo2*>(global(ViewportInfo2Name, 0));
        // The null test comes first because a member's address may not be formed from a null
        // record.
        services.viewportInfo = services.viewportInfo2 ? &services.viewportInfo2->base : nullptr;
    } else {
        services.viewportInfo = static_cast<const ViewportInfo1*>(global(profile.viewportInfoName, 0));
    }
    services.itemInfo = LookupItemInfo(global, build);
    services.channelInfo = static_cast<const ChannelInfo*>(global(ChannelInfoName, 0));
    services.envelopes = static_cast<const AnimationEnvelopes*>(global(AnimationEnvelopesName, 0));
    // This service is a function itself, not a record of functions, hence the different cast.
    services.command = reinterpret_cast<CommandFunction>(global(CommandInterfaceName, 0));
    if (!services.command || !services.envelopes || !services.channelInfo || !services.itemInfo ||
        !services.viewportInfo) {
        services.messages->error("err", nullptr);
        return 2;
    }
    services.interfaceInfoName = profile.interfaceInfoName;
    services.refreshCommand = profile.refreshCommand;
    services.refreshMask = profile.refreshBeforeRead ? 0xFFFFFFFFu : 0u;
    services.postAdjust = profile.refreshAfterAdjust ? PostAdjustRefresh : PostAdjustNothing;
    // Both pointers are set together, so hit testing by view and drawing follow the same scale
    // rule. A new variant needs a case here, or the pointers stay unset.
    switch (profile.handleScale) {
        case HandleScaleVariant::Fixed:
            services.scaleByView = ScaleByViewFixed;
            services.scaleByDraw = ScaleByDrawFixed;
            break;
        case HandleScaleVariant::ViewDistance:
            services.scaleByView = ScaleByViewDistance;
            services.scaleByDraw = ScaleByDrawDistance;
            break;
        case HandleScaleVariant::PixelSize:
            services.scaleByView = ScaleByViewPixels;
            services.scaleByDraw = ScaleByDrawPixels;
            break;
    }
    return 0;
}

// Looks the messages up itself, so it also works after BindHostServices has failed, which reports
// nothing.
void ReportError(GlobalLookup global) {
    auto* messages = static_cast<const InfoMessages*>(global(InfoMessagesName, 0));
    if (messages) messages->error("err", nullptr);
}

void UseWorldCoordinates(const InfoMessages* messages, Vec3& centre, Mat3& frame, Mat3& inverseFrame) {
    messages->warning("World Coord Mode", nullptr);
    centre = Vec3{0.0, 0.0, 0.0};
    Mat3Identity(frame);
    // The identity is its own inverse, so the pair stays consistent.
    Mat3Identity(inverseFrame);
}

// Takes the first match in the host's own order. An inactive match does not end the search; a
// later active one can still be found.
ItemId FindCoordinateItem(const InfoMessages* messages, const ItemInfo3* itemInfo) {
    for (ItemId item = itemInfo->first(0, 0); item; item = itemInfo->next(item)) {
        const char* name = itemInfo->name(item);
        // The null test must precede strncmp, which may not be given a null pointer.
        if (!name || std::strncmp(name, CoordinateItemPrefix, CoordinateItemPrefixLength) != 0) continue;
        if (!(itemInfo->flags(item) & ItemFlagActive)) continue;
        if (messages) messages->info("Using Specific Center", nullptr);
        return item;
    }
    return 0;
}

// The stored id is trusted only once the host lists it again, so a deleted item is found out by
// its absence from the walk.
ItemId ValidateReferenceItem(const ItemInfo3* itemInfo) {
    if (!ReferenceItem) return 0;
    unsigned kind = ItemKindOf(ReferenceItem);
    if (kind >= ItemKindObject && kind <= ItemKindBone) {
        // Bones are listed per owning object, whose id is rebuilt from the bone's low 16 bits:
        // 0x0005 there gives owner 0x10000005. Other kinds are listed without an owner.
        ItemId owner = kind == ItemKindBone ? (0x10000000u | (ReferenceItem & 0xFFFFu)) : 0;
        for (ItemId item = itemInfo->first(static_cast<int>(kind) - 1, owner); item; item = itemInfo->next(item))
            if (item == ReferenceItem) return item;
    }
    // Reached for a kind outside the range as well as for an item not found; clearing makes later
    // calls return at once.
    ReferenceItem = 0;
    return 0;
}

// Modes above 9 are written as their whole decimal number, so the host never
// gets a non-digit.
void SetDynamicUpdate(const GenericLocal* local, int mode) {
    // The longest text is 14 characters, an 11-character 32-bit number and the NUL, 26 in all.
    char text[32];
    std::snprintf(text, sizeof text, "DynamicUpdate %d", mode);
    local->evaluate(local->data, text);
}

// The table is asked first, so older builds return before the interface flags are read. After
// that, either flag is enough to issue the command.
bool RefreshBeforeRead(const HostServices& services, const GenericLocal* local) {
    if (!HostProfileFor(services.hostBuild).refreshBeforeRead) return false;
    if (!(services.interfaceInfo->generalFlags & (GeneralFlagMotionDrivers | GeneralFlagControllers))) return false;
    local->evaluate(local->data, services.refreshCommand);
    return true;
}

unsigned DrivenTestFlags(const HostServices& services) {
    return HostProfileFor(services.hostBuild).drivenFlagsFromInterface ? services.interfaceInfo->generalFlags
                                                                      : GeneralFlagMotionDrivers;
}

// The flags are copied at this moment; a later change in the host does not reach the returned
// value.
DrivenTest RunDrivenTest(const HostServices& services) {
    return DrivenTest{services.controlTest, DrivenTestFlags(services)};
}

void PostAdjustRefresh(CommandFunction command) { command("Refresh"); }

// Stands in for a null pointer, so postAdjust can be called without a test.
void PostAdjustNothing(CommandFunction) {}

void ScaleByViewFixed(double buffer[2], const ToolServices&, int, const Vec3&) { buffer[1] = buffer[0]; }

void ScaleByDrawFixed(double buffer[2], const ToolServices&, const DrawAccess*, const Vec3&) {
    buffer[1] = buffer[0];
}

void ScaleByViewDistance(double buffer[2], const ToolServices& services, int view, const Vec3& centre) {
    const ViewportInfo1* viewport = services.viewportInfo;
    int type = viewport->type(view);
    double position[3] = {0.0, 0.0, 0.0};
    // Asked only for the types whose distance counts; otherwise the zeros are passed on and
    // ignored.
    if (type > 6) viewport->position(view, position);
    ScaleByDistance(buffer, type, position, centre);
}

void ScaleByDrawDistance(double buffer[2], const ToolServices& services, const DrawAccess* access,
                         const Vec3& centre) {
    // While drawing, the viewer's position comes from the access record, so the host is asked only
    // for the view's type.
    ScaleByDistance(buffer, services.viewportInfo->type(access->view), access->viewPosition, centre);
}

void ScaleByViewPixels(double buffer[2], const ToolServices& services, int view, const Vec3& centre) {
    ScaleByPixels(buffer, services, view, centre);
}

void ScaleByDrawPixels(double buffer[2], const ToolServices& services, const DrawAccess* access, const Vec3& centre) {
    ScaleByPixels(buffer, services, access->view, centre);
}
