// The global lookup: every service name the module may ask for, whatever
// the host build, unless a script withdrew it.
#include <cstring>
#include <string>

#include "module/host/CommandInterface.h"
#include "module/host/ProductInfo.h"
#include "qxhost/Host.h"
#include "qxhost/services/ServiceEntry.h"
#include "qxhost/services/Services.h"

namespace qxhost {

// Packs a number: bit 0 set, the low 12 bits of the build from bit 4, and 9 from bit 16. Build
// 0x123 gives 0x91231. Higher bits of the build are dropped, and the result is never zero, so it
// cannot read as a failed lookup.
std::uintptr_t ProductInfoValue(unsigned build) {
    return 1u | (static_cast<std::uintptr_t>(build & 0xFFF) << 4) | (static_cast<std::uintptr_t>(9) << 16);
}

namespace {

void* Offer(Host& host, const char* name) {
    auto is = [name](const char* offered) { return std::strcmp(name, offered) == 0; };
    // The answer is a number in a pointer's type, not an address to follow.
    if (is(ProductInfoName)) return reinterpret_cast<void*>(ProductInfoValue(host.build));
    // Must come before the shared records below, which answer to the same names. Names not listed
    // in this block fall through to them in either mode.
    if (host.exactRecords) {
        if (is(InterfaceInfo3Name) || is(InterfaceInfo4Name) || is(InterfaceInfo5Name) || is(InterfaceInfo7Name))
            return const_cast<InterfaceInfo*>(TakeExactInterfaceInfo(host));
        if (is(ItemInfo3Name)) return const_cast<void*>(ExactItemInfoRecord(3));
        if (is(ItemInfo4Name)) return const_cast<void*>(ExactItemInfoRecord(4));
        if (is(ItemInfo5Name)) return const_cast<void*>(ExactItemInfoRecord(5));
        if (is(ViewportInfo1Name)) return const_cast<void*>(ExactViewportRecord(1));
        if (is(ViewportInfo2Name)) return const_cast<void*>(ExactViewportRecord(2));
    }
    if (is(InterfaceInfo3Name) || is(InterfaceInfo4Name) || is(InterfaceInfo5Name) || is(InterfaceInfo7Name))
        return const_cast<InterfaceInfo*>(TakeInterfaceInfo(host));
    // One record serves all three versions: the version 5 record nests the version 4 one, which
    // nests version 3.
    if (is(ItemInfo3Name) || is(ItemInfo4Name) || is(ItemInfo5Name)) return const_cast<ItemInfo5*>(ItemInfoRecord());
    if (is(ChannelInfoName)) return const_cast<ChannelInfo*>(ChannelInfoRecord());
    if (is(AnimationEnvelopesName)) return const_cast<AnimationEnvelopes*>(EnvelopesRecord());
    if (is(InfoMessagesName)) return const_cast<InfoMessages*>(MessagesRecord());
    if (is(CommandInterfaceName)) return reinterpret_cast<void*>(CommandRecord());
    if (is(SceneInfoName)) return const_cast<SceneInfo*>(TakeSceneInfo(host));
    if (is(ViewportInfo1Name) || is(ViewportInfo2Name)) return const_cast<ViewportInfo2*>(ViewportRecord());
    if (is(PanelServicesName)) return PanelRecord(host);
    return nullptr;
}

}  // namespace

void* LookupService(const char* name, int useMode) {
    ServiceEntry entry("lookup");
    Host* host = entry.host();
    if (!host || !entry.Given(name, "service name")) return nullptr;
    // Only logged; the lookup goes on as for mode 0.
    if (useMode != 0) entry.Misuse("use mode " + std::to_string(useMode) + " for \"" + name + "\"");
    // A withdrawn name looks to the module just like an unknown one, and Offer is not run for it,
    // so no record is prepared.
    void* service = host->withdrawnServices.count(name) ? nullptr : Offer(*host, name);
    // Comes after the answer is known, so the trace also shows names that were refused.
    if (host->traceLookups) host->Log().Lookup(name, service != nullptr);
    return service;
}

}  // namespace qxhost
