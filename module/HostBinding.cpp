#include "module/HostBinding.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "module/host/CommandInterface.h"
#include "module/host/ProductInfo.h"

ItemId ReferenceItem = 0;

namespace {

ControlTestVariant controlTest = ControlTestVariant::Unset;

constexpr char CoordinateItemPrefix[] = "#qx_coordinate";
constexpr std::size_t CoordinateItemPrefixLength = sizeof CoordinateItemPrefix - 1;

const char* RefreshCommandFor(unsigned hostBuild) { return hostBuild < 1539 ? "RefreshNow" : "DirtyMotion"; }

double Distance(const double a[3], const Vec3& b) {
    double dx = a[0] - b.x, dy = a[1] - b.y, dz = a[2] - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void ScaleByDistance(double buffer[2], int type, const double position[3], const Vec3& centre) {
    if (type > 6) {
        double d = Distance(position, centre);
        buffer[0] = d;
        buffer[1] = d;
    } else {
        buffer[1] = buffer[0];
    }
}

void ScaleByPixels(double buffer[2], const ViewportInfo1* viewport, int view, const Vec3& centre) {
    const double at[3] = {centre.x, centre.y, centre.z};
    double s = reinterpret_cast<const ViewportInfo2*>(viewport)->pixelSize(view, buffer[1], at);
    buffer[0] = s;
    buffer[1] = s;
}

}  // namespace

unsigned HostBuild(GlobalLookup global) {
    return ProductInfoBuild(reinterpret_cast<std::uintptr_t>(global(ProductInfoName, 0)));
}

const char* InterfaceInfoNameFor(unsigned hostBuild) {
    if (hostBuild > 1538) return InterfaceInfo7Name;
    if (hostBuild >= 801) return InterfaceInfo5Name;
    if (hostBuild >= 599) return InterfaceInfo4Name;
    return InterfaceInfo3Name;
}

const ItemInfo3* LookupItemInfo(GlobalLookup global, unsigned hostBuild) {
    const char* name = hostBuild > 1291 ? ItemInfo5Name : hostBuild >= 998 ? ItemInfo4Name : ItemInfo3Name;
    return static_cast<const ItemInfo3*>(global(name, 0));
}

int BindHostServices(GlobalLookup global, HostServices& services) {
    services.hostBuild = HostBuild(global);
    services.interfaceInfo = static_cast<const InterfaceInfo*>(global(InterfaceInfoNameFor(services.hostBuild), 0));
    services.itemInfo = LookupItemInfo(global, services.hostBuild);
    services.messages = static_cast<const InfoMessages*>(global(InfoMessagesName, 0));
    services.channelInfo = static_cast<const ChannelInfo*>(global(ChannelInfoName, 0));
    services.envelopes = static_cast<const AnimationEnvelopes*>(global(AnimationEnvelopesName, 0));
    if (!services.interfaceInfo || !services.itemInfo || !services.messages || !services.channelInfo ||
        !services.envelopes)
        return 2;
    services.refreshCommand = RefreshCommandFor(services.hostBuild);
    SelectControlTest(services.hostBuild);
    return 0;
}

int BindToolServices(ToolServices& services) {
    GlobalLookup global = services.globalLookup;
    services.messages = static_cast<const InfoMessages*>(global(InfoMessagesName, 0));
    if (!services.messages) return 2;
    unsigned build = HostBuild(global);
    services.hostBuild = build;
    services.viewportInfo =
        static_cast<const ViewportInfo1*>(global(build < 832 ? ViewportInfo1Name : ViewportInfo2Name, 0));
    services.itemInfo = LookupItemInfo(global, build);
    services.channelInfo = static_cast<const ChannelInfo*>(global(ChannelInfoName, 0));
    services.envelopes = static_cast<const AnimationEnvelopes*>(global(AnimationEnvelopesName, 0));
    services.command = reinterpret_cast<CommandFunction>(global(CommandInterfaceName, 0));
    if (!services.command || !services.envelopes || !services.channelInfo || !services.itemInfo ||
        !services.viewportInfo) {
        services.messages->error("err", nullptr);
        return 2;
    }
    services.interfaceInfoName = InterfaceInfoNameFor(build);
    services.refreshCommand = build <= 1538 ? "RefreshNow" : "DirtyMotion";
    services.refreshMask = build <= 1165 ? 0u : 0xFFFFFFFFu;
    services.postAdjust = build <= 572 ? PostAdjustRefresh : PostAdjustNothing;
    if (build <= 598) {
        services.scaleByView = ScaleByViewFixed;
        services.scaleByDraw = ScaleByDrawFixed;
    } else if (build <= 831) {
        services.scaleByView = ScaleByViewDistance;
        services.scaleByDraw = ScaleByDrawDistance;
    } else {
        services.scaleByView = ScaleByViewPixels;
        services.scaleByDraw = ScaleByDrawPixels;
    }
    return 0;
}

void ReportError(GlobalLookup global) {
    auto* messages = static_cast<const InfoMessages*>(global(InfoMessagesName, 0));
    if (messages) messages->error("err", nullptr);
}

void UseWorldCoordinates(const InfoMessages* messages, Vec3& centre, Mat3& frame, Mat3& inverseFrame) {
    messages->warning("World Coord Mode", nullptr);
    centre = Vec3{0.0, 0.0, 0.0};
    Mat3Identity(frame);
    Mat3Identity(inverseFrame);
}

ItemId FindCoordinateItem(const InfoMessages* messages, const ItemInfo3* itemInfo) {
    for (ItemId item = itemInfo->first(0, 0); item; item = itemInfo->next(item)) {
        const char* name = itemInfo->name(item);
        if (!name || std::strncmp(name, CoordinateItemPrefix, CoordinateItemPrefixLength) != 0) continue;
        if (!(itemInfo->flags(item) & ItemFlagActive)) continue;
        if (messages) messages->info("Using Specific Center", nullptr);
        return item;
    }
    return 0;
}

ItemId ValidateReferenceItem(const ItemInfo3* itemInfo) {
    if (!ReferenceItem) return 0;
    unsigned kind = ItemKindOf(ReferenceItem);
    if (kind >= ItemKindObject && kind <= ItemKindBone) {
        ItemId owner = kind == ItemKindBone ? (0x10000000u | (ReferenceItem & 0xFFFFu)) : 0;
        for (ItemId item = itemInfo->first(static_cast<int>(kind) - 1, owner); item; item = itemInfo->next(item))
            if (item == ReferenceItem) return item;
    }
    ReferenceItem = 0;
    return 0;
}

// Modes above 9 are written as their whole decimal number, so the host never
// gets a non-digit.
void SetDynamicUpdate(const GenericLocal* local, int mode) {
    char text[32];
    std::snprintf(text, sizeof text, "DynamicUpdate %d", mode);
    local->evaluate(local->data, text);
}

bool RefreshBeforeRead(const HostServices& services, const GenericLocal* local) {
    if (services.hostBuild <= 1165) return false;
    if (!(services.interfaceInfo->generalFlags & (GeneralFlagMotionDrivers | GeneralFlagControllers))) return false;
    local->evaluate(local->data, services.refreshCommand);
    return true;
}

unsigned DrivenTestFlags(const HostServices& services) {
    return services.hostBuild > 598 ? services.interfaceInfo->generalFlags : GeneralFlagMotionDrivers;
}

void SelectControlTest(unsigned hostBuild) {
    controlTest = hostBuild < 1539 ? ControlTestVariant::Legacy : ControlTestVariant::Current;
}

ControlTestVariant SelectedControlTest() { return controlTest; }

void PostAdjustRefresh(CommandFunction command) { command("Refresh"); }

void PostAdjustNothing(CommandFunction) {}

void ScaleByViewFixed(double buffer[2], const ViewportInfo1*, int, const Vec3&) { buffer[1] = buffer[0]; }

void ScaleByDrawFixed(double buffer[2], const ViewportInfo1*, const DrawAccess*, const Vec3&) {
    buffer[1] = buffer[0];
}

void ScaleByViewDistance(double buffer[2], const ViewportInfo1* viewport, int view, const Vec3& centre) {
    int type = viewport->type(view);
    double position[3] = {0.0, 0.0, 0.0};
    if (type > 6) viewport->position(view, position);
    ScaleByDistance(buffer, type, position, centre);
}

void ScaleByDrawDistance(double buffer[2], const ViewportInfo1* viewport, const DrawAccess* access,
                         const Vec3& centre) {
    ScaleByDistance(buffer, viewport->type(access->view), access->viewPosition, centre);
}

void ScaleByViewPixels(double buffer[2], const ViewportInfo1* viewport, int view, const Vec3& centre) {
    ScaleByPixels(buffer, viewport, view, centre);
}

void ScaleByDrawPixels(double buffer[2], const ViewportInfo1* viewport, const DrawAccess* access, const Vec3& centre) {
    ScaleByPixels(buffer, viewport, access->view, centre);
}
