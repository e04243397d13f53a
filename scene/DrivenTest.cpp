/*
 * Decides, as a bit mask, which of an item's vectors the host drives. ItemDrivenMask lets an
 * enabled motion handler settle the answer and otherwise hands over to the rule set the test's
 * variant names. Both rule sets collect the accepted controller kinds as bits and compare them
 * with the three kinds the host reports for a parameter. Nothing is kept between calls, so a
 * caller that needs the mask again pays for the host queries again.
 */
#include "scene/DrivenTest.h"

#include "module/HostBinding.h"
#include "module/host/InterfaceInfo.h"

namespace {

constexpr unsigned KindBit(int kind) { return 1u << kind; }

// True when one of the parameter's three controller kinds is in `kinds`.
// Kinds outside 0-31 stand for no bit.
bool ControllerKindsMeet(const ItemInfo3* itemInfo, ItemId item, int code, unsigned kinds) {
    // The masks built below use bits 1 to 6, so kind 0 matches none of them. Kinds {2, 0, 0} set
    // bits 0 and 2 (0x5), which meets 0x14 (kinds 2 and 4) in 0x4.
    int k[3] = {0, 0, 0};
    itemInfo->controller(item, code, k);
    unsigned set = 0;
    for (int kind : k)
        if (kind >= 0 && kind < 32) set |= KindBit(kind);
    return (set & kinds) != 0;
}

bool VectorDriver(const ItemInfo5* info, ItemId item, int code) {
    return info->vectorDriver && info->vectorDriver(item, code) != 0;
}

bool HasEnabledMotionHandler(const ItemInfo3* itemInfo, ItemId item) {
    // Handler indices start at 1 and the first empty one ends the list; a disabled handler is
    // passed over, so an enabled one behind it still counts.
    for (int i = 1; itemInfo->server(item, ItemMotionHandlerClass, i); ++i)
        if (!(itemInfo->serverFlags(item, ItemMotionHandlerClass, i) & ServerFlagDisabled)) return true;
    return false;
}

}  // namespace

DrivenMask ControlTestLegacy(const ItemInfo3* itemInfo, ItemId item, unsigned generalFlags) {
    unsigned kinds = KindBit(2) | KindBit(4);
    if (itemInfo->target(item)) kinds |= KindBit(1);
    if (generalFlags & GeneralFlagMotionDrivers) kinds |= KindBit(3);
    return ControllerKindsMeet(itemInfo, item, ParamRotation, kinds) ? RotationDriven : 0;
}

DrivenMask ControlTestCurrent(const ItemInfo3* itemInfo, ItemId item, unsigned generalFlags) {
    if (!(generalFlags & (GeneralFlagMotionDrivers | GeneralFlagControllers))) return 0;
    const auto* info5 = reinterpret_cast<const ItemInfo5*>(itemInfo);
    const bool controllers = generalFlags & GeneralFlagControllers;
    const unsigned common = generalFlags & GeneralFlagMotionDrivers ? KindBit(3) : 0;

    // With motion drivers alone all three masks are just bit 3 (0x8). With controllers alone,
    // position and scale start at 0 and can match only when their vector driver answers non-zero.
    unsigned rotationKinds = common;
    unsigned positionKinds = common;
    unsigned scaleKinds = common;
    if (controllers) {
        rotationKinds |= KindBit(2) | KindBit(4);
        if (itemInfo->target(item)) rotationKinds |= KindBit(1);
        if (info5->rotationDriver && info5->rotationDriver(item) != 0) rotationKinds |= KindBit(5);
        if (VectorDriver(info5, item, ParamRotation)) rotationKinds |= KindBit(6);
        if (VectorDriver(info5, item, ParamPosition)) positionKinds |= KindBit(6);
        if (VectorDriver(info5, item, ParamScale)) scaleKinds |= KindBit(6);
    }

    DrivenMask mask = 0;
    if (ControllerKindsMeet(itemInfo, item, ParamRotation, rotationKinds)) mask |= RotationDriven;
    if (ControllerKindsMeet(itemInfo, item, ParamPosition, positionKinds)) mask |= PositionDriven;
    if (ControllerKindsMeet(itemInfo, item, ParamScale, scaleKinds)) mask |= ScaleDriven;
    return mask;
}

DrivenMask ControlTest(const ItemInfo3* itemInfo, ItemId item, const DrivenTest& test) {
    switch (test.variant) {
        case ControlTestVariant::Legacy: return ControlTestLegacy(itemInfo, item, test.generalFlags);
        case ControlTestVariant::Current: return ControlTestCurrent(itemInfo, item, test.generalFlags);
        case ControlTestVariant::Unset: break;
    }
    return 0;
}

DrivenMask ItemDrivenMask(const ItemInfo3* itemInfo, ItemId item, const DrivenTest& test) {
    // Tested before the handlers, so Unset gives 0 even for an item with an enabled one.
    if (test.variant == ControlTestVariant::Unset) return 0;
    if (HasEnabledMotionHandler(itemInfo, item)) return AllDriven;
    return ControlTest(itemInfo, item, test);
}
