// Item Info: the scene's items, their hierarchy and their evaluated values.
#include <cmath>
#include <cstring>
#include <string>

#include "qxhost/state/Guarded.h"
#include "qxhost/scene/ItemParameters.h"
#include "qxhost/services/ServiceEntry.h"
#include "qxhost/services/Services.h"
#include "qxhost/text/HexText.h"

namespace qxhost {

namespace {

// Turns a parameter code into a motion vector for the entries that work per vector. On false the
// misuse is already logged and the vector is not to be read, so callers return at once.
bool VectorOfCode(const ServiceEntry& entry, int code, MotionVector* vector) {
    if (MotionVectorOfParamCode(code, *vector)) return true;
    entry.Misuse("parameter code " + std::to_string(code) + " (1, 5 or 6 expected)");
    return false;
}

// Zeroes the three outputs; false after "null output".
bool Output(const ServiceEntry& entry, auto out[3]) {
    if (!entry.Given(out, "output")) return false;
    out[0] = out[1] = out[2] = 0;
    return true;
}

ItemId First(int kind, ItemId owner) {
    ServiceEntry entry("itemInfo.first");
    Host* host = entry.host();
    if (!host) return 0;
    // Kinds count from 0 for the module and from 1 in ItemKind: kind 3 becomes the enumerator of
    // value 4.
    if (kind < 0 || kind > 3) {
        entry.Misuse("item kind " + std::to_string(kind) + " (0-3 expected)");
        return 0;
    }
    ItemKind k = static_cast<ItemKind>(kind + 1);
    if (k == ItemKind::Bone) {
        // The range is tested before the cast, so that a larger value is not cut down to some
        // other item's id. KindOf works from the id alone, so a deleted object still passes here
        // and is told apart by the lookup below.
        if (owner > 0xFFFFFFFFu || KindOf(static_cast<SceneItemId>(owner)) != ItemKind::Object) {
            entry.Misuse("bone owner #" + HexText(owner) + " is no object");
            return 0;
        }
        // An object that is gone has no bones: a module checking a bone it
        // remembered asks this rightly.
        if (!host->GetScene().FindItem(static_cast<SceneItemId>(owner))) return 0;
        return host->GetScene().FirstItem(k, static_cast<SceneItemId>(owner));
    }
    // Only logged: the search goes on as if the owner had been 0.
    if (owner != 0) entry.Misuse("owner #" + HexText(owner) + " for a kind without owners");
    return host->GetScene().FirstItem(k);
}

ItemId Next(ItemId id) {
    ServiceEntry entry("itemInfo.next");
    Item* item = entry.ItemOf(id);
    return item ? entry.host()->GetScene().NextItem(item->Id()) : 0;
}

ItemId Parent(ItemId id) {
    Item* item = ServiceEntry("itemInfo.parent").ItemOf(id);
    return item ? item->Parent() : 0;
}

ItemId Target(ItemId id) {
    Item* item = ServiceEntry("itemInfo.target").ItemOf(id);
    return item ? item->Target() : 0;
}

const char* Name(ItemId id) {
    Item* item = ServiceEntry("itemInfo.name").ItemOf(id);
    // The text belongs to the item, so the pointer holds only until the item is renamed or
    // removed.
    return item ? item->name.c_str() : nullptr;
}

// The output is zeroed before the item is looked up, so a call refused for its id leaves three
// zeros and not the caller's old numbers. A time that is not finite is logged but still evaluated.
void Param(ItemId id, int code, double time, double out[3]) {
    ServiceEntry entry("itemInfo.param");
    if (!Output(entry, out)) return;
    Item* item = entry.ItemOf(id);
    if (!item) return;
    if (!std::isfinite(time)) entry.Misuse("time is not finite");
    if (!ParameterValue(*item, code, time, out)) entry.Misuse("parameter code " + std::to_string(code));
}

ChannelGroupId Group(ItemId id) {
    ServiceEntry entry("itemInfo.channelGroup");
    Item* item = entry.ItemOf(id);
    return item ? entry.GroupHandle(*item) : nullptr;
}

// Finds the index-th handler for both server entries, counting from 1. With two handlers, index 2
// gives element 1 and index 3 gives null. Running past the end or asking for another class is not
// logged, since a module walks the list until it gets null; an index below 1 is misuse.
const MotionHandler* Handler(const ServiceEntry& entry, ItemId id, const char* serverClass, int index) {
    Item* item = entry.ItemOf(id);
    if (!item || !entry.Given(serverClass, "server class")) return nullptr;
    if (index < 1) {
        entry.Misuse("server index " + std::to_string(index) + " (from 1)");
        return nullptr;
    }
    if (std::strcmp(serverClass, ItemMotionHandlerClass) != 0) return nullptr;
    if (static_cast<std::size_t>(index) > item->MotionHandlers().size()) return nullptr;
    return &item->MotionHandlers()[static_cast<std::size_t>(index) - 1];
}

const char* Server(ItemId id, const char* serverClass, int index) {
    const MotionHandler* handler = Handler(ServiceEntry("itemInfo.server"), id, serverClass, index);
    return handler ? handler->server.c_str() : nullptr;
}

// 0 means an enabled handler as well as no handler at all; only Server tells the two apart.
unsigned ServerFlags(ItemId id, const char* serverClass, int index) {
    const MotionHandler* handler = Handler(ServiceEntry("itemInfo.serverFlags"), id, serverClass, index);
    return handler && !handler->enabled ? ServerFlagDisabled : 0;
}

void Controller(ItemId id, int code, int out[3]) {
    ServiceEntry entry("itemInfo.controller");
    if (!Output(entry, out)) return;
    Item* item = entry.ItemOf(id);
    MotionVector vector;
    if (!item || !VectorOfCode(entry, code, &vector)) return;
    // One row of controllers belongs to each motion vector, with one entry for each of its three
    // axes.
    for (int i = 0; i < 3; ++i) out[i] = item->controllers[IndexOf(vector)][i];
}

unsigned Flags(ItemId id) {
    Item* item = ServiceEntry("itemInfo.flags").ItemOf(id);
    return item ? item->flags : 0;
}

unsigned AxisLocks(ItemId id, int code) {
    ServiceEntry entry("itemInfo.axisLocks");
    Item* item = entry.ItemOf(id);
    MotionVector vector;
    if (!item || !VectorOfCode(entry, code, &vector)) return 0;
    return item->AxisLocks(vector);
}

int RotationDriver(ItemId id) {
    Item* item = ServiceEntry("itemInfo.rotationDriver").ItemOf(id);
    return item ? item->Slot30Answer() : 0;
}

int VectorDriver(ItemId id, int code) {
    ServiceEntry entry("itemInfo.vectorDriver");
    Item* item = entry.ItemOf(id);
    MotionVector vector;
    if (!item || !VectorOfCode(entry, code, &vector)) return 0;
    return item->Slot31Answer(vector);
}

// The value-initialised record leaves the slots that are not assigned here null. Each entry goes
// in through Guard, so that an exception does not reach the module.
ItemInfo5 MakeRecord() {
    ItemInfo5 r{};
    ItemInfo3& b = r.base.base;
    b.first = Guard<First>;
    b.next = Guard<Next>;
    b.parent = Guard<Parent>;
    b.target = Guard<Target>;
    b.name = Guard<Name>;
    b.param = Guard<Param>;
    b.channelGroup = Guard<Group>;
    b.server = Guard<Server>;
    b.serverFlags = Guard<ServerFlags>;
    b.controller = Guard<Controller>;
    b.flags = Guard<Flags>;
    b.axisLocks = Guard<AxisLocks>;
    r.rotationDriver = Guard<RotationDriver>;
    r.vectorDriver = Guard<VectorDriver>;
    return r;
}

// Filled during static initialisation. Lookups belong after that, because before it the slots may
// still be null.
const ItemInfo5 record = MakeRecord();

}  // namespace

const ItemInfo5* ItemInfoRecord() { return &record; }

}  // namespace qxhost
