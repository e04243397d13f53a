// Item Info: the scene's items, their hierarchy and their evaluated values.
#include <cmath>
#include <cstring>
#include <string>

#include "qxhost/Host.h"
#include "qxhost/scene/ItemParameters.h"
#include "qxhost/services/Handles.h"
#include "qxhost/services/ModuleItems.h"
#include "qxhost/services/Services.h"
#include "qxhost/text/HexText.h"

namespace qxhost {

namespace {

bool VectorOfCode(Host& host, int code, const char* entry, MotionVector* vector) {
    if (MotionVectorOfParamCode(code, *vector)) return true;
    host.Log().Misuse(entry, "parameter code " + std::to_string(code) + " (1, 5 or 6 expected)");
    return false;
}

ItemId First(int kind, ItemId owner) {
    Host* host = Host::Active();
    if (!host) return 0;
    if (kind < 0 || kind > 3) {
        host->Log().Misuse("itemInfo.first", "item kind " + std::to_string(kind) + " (0-3 expected)");
        return 0;
    }
    ItemKind k = static_cast<ItemKind>(kind + 1);
    if (k == ItemKind::Bone) {
        if (owner > 0xFFFFFFFFu || !host->GetScene().FindItem(static_cast<SceneItemId>(owner)) ||
            KindOf(static_cast<SceneItemId>(owner)) != ItemKind::Object) {
            host->Log().Misuse("itemInfo.first", "bone owner #" + HexText(owner) + " is no object");
            return 0;
        }
        return host->GetScene().FirstItem(k, static_cast<SceneItemId>(owner));
    }
    if (owner != 0) host->Log().Misuse("itemInfo.first", "owner #" + HexText(owner) + " for a kind without owners");
    return host->GetScene().FirstItem(k);
}

ItemId Next(ItemId id) {
    Host* host = Host::Active();
    if (!host || !ItemFromModule(*host, id, "itemInfo.next")) return 0;
    return host->GetScene().NextItem(static_cast<SceneItemId>(id));
}

ItemId Parent(ItemId id) {
    Host* host = Host::Active();
    Item* item = host ? ItemFromModule(*host, id, "itemInfo.parent") : nullptr;
    return item ? item->Parent() : 0;
}

ItemId Target(ItemId id) {
    Host* host = Host::Active();
    Item* item = host ? ItemFromModule(*host, id, "itemInfo.target") : nullptr;
    return item ? item->Target() : 0;
}

const char* Name(ItemId id) {
    Host* host = Host::Active();
    Item* item = host ? ItemFromModule(*host, id, "itemInfo.name") : nullptr;
    return item ? item->name.c_str() : nullptr;
}

void Param(ItemId id, int code, double time, double out[3]) {
    Host* host = Host::Active();
    if (!host) return;
    if (!out) {
        host->Log().Misuse("itemInfo.param", "null output");
        return;
    }
    out[0] = out[1] = out[2] = 0;
    Item* item = ItemFromModule(*host, id, "itemInfo.param");
    if (!item) return;
    if (!std::isfinite(time)) host->Log().Misuse("itemInfo.param", "time is not finite");
    if (!ParameterValue(*item, code, time, out))
        host->Log().Misuse("itemInfo.param", "parameter code " + std::to_string(code));
}

ChannelGroupId Group(ItemId id) {
    Host* host = Host::Active();
    Item* item = host ? ItemFromModule(*host, id, "itemInfo.channelGroup") : nullptr;
    return item ? GroupHandle(*item) : nullptr;
}

const MotionHandler* Handler(Host& host, ItemId id, const char* serverClass, int index, const char* entry) {
    Item* item = ItemFromModule(host, id, entry);
    if (!item) return nullptr;
    if (!serverClass) {
        host.Log().Misuse(entry, "null server class");
        return nullptr;
    }
    if (index < 1) {
        host.Log().Misuse(entry, "server index " + std::to_string(index) + " (from 1)");
        return nullptr;
    }
    if (std::strcmp(serverClass, ItemMotionHandlerClass) != 0) return nullptr;
    if (static_cast<std::size_t>(index) > item->motionHandlers.size()) return nullptr;
    return &item->motionHandlers[static_cast<std::size_t>(index) - 1];
}

const char* Server(ItemId id, const char* serverClass, int index) {
    Host* host = Host::Active();
    const MotionHandler* handler = host ? Handler(*host, id, serverClass, index, "itemInfo.server") : nullptr;
    return handler ? handler->server.c_str() : nullptr;
}

unsigned ServerFlags(ItemId id, const char* serverClass, int index) {
    Host* host = Host::Active();
    const MotionHandler* handler = host ? Handler(*host, id, serverClass, index, "itemInfo.serverFlags") : nullptr;
    return handler && !handler->enabled ? ServerFlagDisabled : 0;
}

void Controller(ItemId id, int code, int out[3]) {
    Host* host = Host::Active();
    if (!host) return;
    if (!out) {
        host->Log().Misuse("itemInfo.controller", "null output");
        return;
    }
    out[0] = out[1] = out[2] = 0;
    Item* item = ItemFromModule(*host, id, "itemInfo.controller");
    MotionVector vector;
    if (!item || !VectorOfCode(*host, code, "itemInfo.controller", &vector)) return;
    for (int i = 0; i < 3; ++i) out[i] = item->controllers[IndexOf(vector)][i];
}

unsigned Flags(ItemId id) {
    Host* host = Host::Active();
    Item* item = host ? ItemFromModule(*host, id, "itemInfo.flags") : nullptr;
    return item ? item->flags : 0;
}

unsigned AxisLocks(ItemId id, int code) {
    Host* host = Host::Active();
    Item* item = host ? ItemFromModule(*host, id, "itemInfo.axisLocks") : nullptr;
    MotionVector vector;
    if (!item || !VectorOfCode(*host, code, "itemInfo.axisLocks", &vector)) return 0;
    return item->AxisLocks(vector);
}

int RotationDriver(ItemId id) {
    Host* host = Host::Active();
    Item* item = host ? ItemFromModule(*host, id, "itemInfo.rotationDriver") : nullptr;
    return item ? item->slot30Answer : 0;
}

int VectorDriver(ItemId id, int code) {
    Host* host = Host::Active();
    Item* item = host ? ItemFromModule(*host, id, "itemInfo.vectorDriver") : nullptr;
    MotionVector vector;
    if (!item || !VectorOfCode(*host, code, "itemInfo.vectorDriver", &vector)) return 0;
    return item->slot31Answers[IndexOf(vector)];
}

ItemInfo5 MakeRecord() {
    ItemInfo5 r{};
    ItemInfo3& b = r.base.base;
    b.first = First;
    b.next = Next;
    b.parent = Parent;
    b.target = Target;
    b.name = Name;
    b.param = Param;
    b.channelGroup = Group;
    b.server = Server;
    b.serverFlags = ServerFlags;
    b.controller = Controller;
    b.flags = Flags;
    b.axisLocks = AxisLocks;
    r.rotationDriver = RotationDriver;
    r.vectorDriver = VectorDriver;
    return r;
}

const ItemInfo5 record = MakeRecord();

}  // namespace

Item* ItemFromModule(Host& host, ItemId id, const char* entry) {
    Item* item = id <= 0xFFFFFFFFu ? host.GetScene().FindItem(static_cast<SceneItemId>(id)) : nullptr;
    if (!item) host.Log().Misuse(entry, id ? "unknown item #" + HexText(id) : std::string("no item (0)"));
    return item;
}

const ItemInfo5* ItemInfoRecord() { return &record; }

}  // namespace qxhost
