/*
 * A small host in memory that the tests run module code against. The service tables filled in the
 * constructor point to free functions, which take no scene argument and so reach their data
 * through FakeScene::current; only one scene answers at a time. Handles are addresses of the
 * scene's own Items and Channels, or key positions. Key writes, messages and commands are appended
 * to one log in the order they happen, while counters record the queries.
 */
#include "FakeScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "module/host/ProductInfo.h"
#include "qxhost/scene/Envelope.h"

namespace fake {

// Indexed by channel number: position at 0, rotation at 3, scale at 6. Param and LogKey rely on
// this order.
const char* const ChannelNames[9] = {"position.x", "position.y", "position.z", "rotation.h", "rotation.p",
                                     "rotation.b", "scale.x",    "scale.y",    "scale.z"};

FakeScene* FakeScene::current = nullptr;

namespace {

// The headless host's key tolerance, so that the fake and the host find
// the same keys.
constexpr double KeyTolerance = qxhost::KeyTimeTolerance;

// Does not check for null, so a service function may only be called while a scene is current.
FakeScene& Scene() { return *FakeScene::current; }

// For example, 0.25 prints as 0.2 with one digit, which reads back differently, and as 0.25 with
// two, which is returned.
std::string Number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    // The shortest form that reads back the same, for readable logs.
    for (int precision = 1; precision <= 17; ++precision) {
        char shorter[40];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, v);
        if (std::strtod(shorter, nullptr) == v) return shorter;
    }
    // Reached by NaN, which equals nothing, not even itself.
    return text;
}

// Item Info. Every call counts.
Item* Counted(ItemId id) {
    ++Scene().itemInfoCalls;
    return Scene().Find(id);
}

// Codes index the item's arrays directly, so callers must test them here first.
bool ValidCode(int code) { return code >= 0 && code <= 12; }

// get(item) for a known item, else `none`.
template <typename T, typename Get>
T Answer(ItemId id, T none, Get get) {
    Item* item = Counted(id);
    return item ? get(*item) : none;
}

const Handler* HandlerAt(ItemId id, const char* serverClass, int index) {
    Item* item = Counted(id);
    if (!item || std::strcmp(serverClass, ItemMotionHandlerClass) != 0) return nullptr;
    // Handler indices start at 1: with two handlers, 1 and 2 give an entry, while 0 and 3 give
    // null.
    if (index < 1 || index > static_cast<int>(item->handlers.size())) return nullptr;
    return &item->handlers[index - 1];
}

ItemId First(int kind, ItemId) {
    // Ids carry the kind in the bits from 28 up, and Add counts from 0 within a kind. The number
    // passed here is one below that kind, so 0 asks for 0x10000000.
    const ItemId id = static_cast<ItemId>(kind + 1) << 28;
    return Counted(id) ? id : 0;
}
// Ids of one kind are consecutive, so the first unknown id ends the walk.
ItemId Next(ItemId id) { return Counted(id + 1) ? id + 1 : 0; }
ItemId Parent(ItemId id) {
    return Answer(id, ItemId{0}, [](Item& i) { return i.parent; });
}
ItemId Target(ItemId id) {
    return Answer(id, ItemId{0}, [](Item& i) { return i.target; });
}
// The text belongs to the item and is good only until its name changes.
const char* Name(ItemId id) {
    return Answer(id, static_cast<const char*>(nullptr), [](Item& i) { return i.name.c_str(); });
}
ChannelGroupId Group(ItemId id) {
    return Answer(id, ChannelGroupId{nullptr}, [](Item& i) -> ChannelGroupId { return &i; });
}
unsigned Flags(ItemId id) {
    return Answer(id, 0u, [](Item& i) { return i.flags; });
}
unsigned AxisLocks(ItemId id, int code) {
    return Answer(id, 0u, [code](Item& i) { return ValidCode(code) ? i.locks[code] : 0u; });
}
int RotationDriver(ItemId id) {
    return Answer(id, 0, [](Item& i) { return i.rotationDriver; });
}
int VectorDriver(ItemId id, int code) {
    return Answer(id, 0, [code](Item& i) { return ValidCode(code) ? i.vectorDriver[code] : 0; });
}
const char* Server(ItemId id, const char* serverClass, int index) {
    const Handler* handler = HandlerAt(id, serverClass, index);
    return handler ? handler->name.c_str() : nullptr;
}
// Gives 0 both for an enabled handler and for an index without one; only Server tells the two
// apart.
unsigned ServerFlags(ItemId id, const char* serverClass, int index) {
    const Handler* handler = HandlerAt(id, serverClass, index);
    return handler && handler->disabled ? ServerFlagDisabled : 0;
}
void Controller(ItemId id, int code, int out[3]) {
    // Cleared first, so an unknown item or code reads as kind 0 on all three axes.
    out[0] = out[1] = out[2] = 0;
    Item* item = Counted(id);
    if (item && ValidCode(code)) std::memcpy(out, item->controllers[code], sizeof item->controllers[code]);
}
void Param(ItemId id, int code, double time, double out[3]) {
    ++Scene().paramQueries;
    out[0] = out[1] = out[2] = 0.0;
    Item* item = Counted(id);
    if (!item || !ValidCode(code)) return;
    Vec3 v{0, 0, 0};
    // A fixed motion value wins over keys and pivots, for whichever code it is set.
    if (item->motion[code]) {
        v = *item->motion[code];
    } else if (code == ParamPosition || code == ParamRotation || code == ParamScale) {
        // First of the three channels of this parameter: rotation reads channels 3, 4 and 5.
        const int first = code == ParamPosition ? 0 : code == ParamRotation ? 3 : 6;
        for (int i = 0; i < 3; ++i) v[i] = Evaluate(item->channels[first + i], time);
    } else if (code == ParamPivotPosition) {
        // The later pivot, when set, holds at every time other than exactly 0, which lets a test
        // tell which time was asked for.
        v = time != 0.0 && item->pivotLater ? *item->pivotLater : item->pivot;
    } else if (code == ParamPivotRotation) {
        const Hpb a = time != 0.0 && item->pivotRotationLater ? *item->pivotRotationLater : item->pivotRotation;
        v = Vec3{a.heading, a.pitch, a.bank};
    }
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Channel Info: the group is the Item, a channel one of its Channels.
ChannelId NextChannel(ChannelGroupId group, ChannelId previous) {
    auto* item = static_cast<Item*>(group);
    if (!item) return nullptr;
    // The position is worked out from the address within the item's array. A null previous means
    // the start, so a caller that passes back the null from the end of the walk begins again at
    // channel 0.
    int next = previous ? static_cast<int>(static_cast<Channel*>(previous) - item->channels) + 1 : 0;
    return next < item->channelCount ? &item->channels[next] : nullptr;
}
const char* ChannelName(ChannelId) { return nullptr; }
double ChannelValue(ChannelId channel, double time) {
    ++Scene().channelValueQueries;
    return Evaluate(*static_cast<Channel*>(channel), time);
}
EnvelopeId ChannelEnvelope(ChannelId channel) { return channel; }

// Animation Envelopes: the envelope is the Channel; a key is its index + 1.
KeyId ToKey(std::size_t index) { return reinterpret_cast<KeyId>(index + 1); }
// A null handle wraps round to the largest size_t, so callers test the handle itself as well.
std::size_t FromKey(KeyId key) { return reinterpret_cast<std::uintptr_t>(key) - 1; }

double EnvelopeEvaluate(EnvelopeId envelope, double time) { return Evaluate(*static_cast<Channel*>(envelope), time); }
KeyId FindKey(EnvelopeId envelope, double time) {
    auto* channel = static_cast<Channel*>(envelope);
    const Key* key = KeyAt(channel->keys, time);
    return key ? ToKey(static_cast<std::size_t>(key - channel->keys.data())) : nullptr;
}
KeyId CreateKey(EnvelopeId envelope, double time, double value) {
    auto* channel = static_cast<Channel*>(envelope);
    // A key within the tolerance is changed in place and keeps its own time, so no second key
    // arises beside it.
    if (const Key* existing = KeyAt(channel->keys, time)) {
        std::size_t index = static_cast<std::size_t>(existing - channel->keys.data());
        channel->keys[index].value = value;
        Scene().log.push_back(Scene().LogKey(channel, channel->keys[index].time, value, "changed"));
        return ToKey(index);
    }
    // Inserting at the lower bound keeps the keys in time order, which Evaluate and the next and
    // previous walks need.
    auto at = std::lower_bound(channel->keys.begin(), channel->keys.end(), time,
                               [](const Key& k, double t) { return k.time < t; });
    at = channel->keys.insert(at, Key{time, value});
    Scene().log.push_back(Scene().LogKey(channel, time, value, "created"));
    return ToKey(static_cast<std::size_t>(at - channel->keys.begin()));
}
KeyId NextKey(EnvelopeId envelope, KeyId key) {
    auto* channel = static_cast<Channel*>(envelope);
    std::size_t next = key ? FromKey(key) + 1 : 0;
    return next < channel->keys.size() ? ToKey(next) : nullptr;
}
KeyId PreviousKey(EnvelopeId envelope, KeyId key) {
    auto* channel = static_cast<Channel*>(envelope);
    if (channel->keys.empty()) return nullptr;
    // A null key starts one past the end, so with three keys the first step back gives the one at
    // index 2.
    std::size_t index = key ? FromKey(key) : channel->keys.size();
    return index > 0 ? ToKey(index - 1) : nullptr;
}
// Returns 0 and leaves the output untouched for a null key, a position past the end or another
// tag.
int KeyGet(EnvelopeId envelope, KeyId key, int tag, void* value) {
    auto* channel = static_cast<Channel*>(envelope);
    std::size_t index = FromKey(key);
    if (!key || index >= channel->keys.size()) return 0;
    if (tag == KeyTagValue) *static_cast<double*>(value) = channel->keys[index].value;
    else if (tag == KeyTagTime) *static_cast<double*>(value) = channel->keys[index].time;
    else return 0;
    return 1;
}
int KeySet(EnvelopeId envelope, KeyId key, int tag, void* value) {
    auto* channel = static_cast<Channel*>(envelope);
    std::size_t index = FromKey(key);
    // Only the value can be set. Times stay fixed, so the order of the keys cannot be broken here.
    if (!key || index >= channel->keys.size() || tag != KeyTagValue) return 0;
    channel->keys[index].value = *static_cast<double*>(value);
    Scene().log.push_back(Scene().LogKey(channel, channel->keys[index].time, channel->keys[index].value, "changed"));
    return 1;
}
int EnvelopeGet(EnvelopeId envelope, int tag, void* value) {
    if (tag != EnvelopeTagKeyCount) return 0;
    *static_cast<int*>(value) = static_cast<int>(static_cast<Channel*>(envelope)->keys.size());
    return 1;
}

// The second text is logged after a bar when there is one; Error and Warning leave theirs out.
void Info(const char* text, const char* second) {
    Scene().log.push_back(std::string("info ") + text + (second ? std::string(" | ") + second : ""));
}
void Error(const char* text, const char*) { Scene().log.push_back(std::string("error ") + text); }
void Warning(const char* text, const char*) { Scene().log.push_back(std::string("warning ") + text); }

int CommandEvaluate(void*, const char* text) { return Scene().Command(text); }

void* LookupService(const char* name, int) {
    FakeScene& scene = Scene();
    // Recorded before any decision, so names that are withheld or unknown also appear among the
    // lookups.
    scene.lookups.push_back(name);
    if (scene.missing.count(name)) return nullptr;
    std::string n = name;
    // This answer is a number carried in a pointer, not a table: build 1539 (0x603) gives 0x6030.
    // Build 0 gives null, the same as a missing service.
    if (n == "Product Info") return reinterpret_cast<void*>(static_cast<std::uintptr_t>(scene.build) << 4);
    if (n == "LW Interface Info 3" || n == "LW Interface Info 4" || n == "LW Interface Info 5" ||
        n == "LW Interface Info 7")
        return &scene.interface;
    // The three names share one table, so the version asked for makes no difference to the
    // answers.
    if (n == "LW Item Info 3" || n == "LW Item Info 4" || n == "LW Item Info 5")
        return const_cast<ItemInfo3*>(scene.ItemInfo());
    if (n == "Channel Info 2") return const_cast<ChannelInfo*>(scene.Channels());
    if (n == "Animation Envelopes") return const_cast<AnimationEnvelopes*>(scene.Envelopes());
    if (n == "Info Messages 2") return const_cast<InfoMessages*>(scene.Messages());
    return nullptr;
}

}  // namespace

// Values are stepped, not interpolated. With keys of 5 at time 1 and 6 at time 2, time 1.5 gives 5
// and time 2 gives 6; time 0, before the first key, also gives 5.
double Evaluate(const Channel& channel, double time) {
    if (channel.keys.empty()) return channel.defaultValue;
    const Key* last = &channel.keys.front();
    for (const Key& key : channel.keys)
        if (key.time <= time + KeyTolerance) last = &key;
    return last->value;
}

// The pointer goes into the vector, so it must be used before anything is inserted.
const Key* KeyAt(const std::vector<Key>& keys, double time) {
    for (const Key& key : keys)
        if (std::fabs(key.time - time) <= KeyTolerance) return &key;
    return nullptr;
}

FakeScene::FakeScene() {
    current = this;
    // The initialisers go by position and must follow the order of the fields in ItemInfo3.
    itemInfo.base.base = ItemInfo3{First, Next,   Parent,     Target,     Name,  Param, Group,
                                   Server, ServerFlags, Controller, Flags, AxisLocks, {}};
    itemInfo.rotationDriver = RotationDriver;
    itemInfo.vectorDriver = VectorDriver;
    channelInfo = ChannelInfo{NextChannel, ChannelName, ChannelValue, ChannelEnvelope};
    envelopes = AnimationEnvelopes{EnvelopeEvaluate, CreateKey, FindKey, NextKey, PreviousKey, KeyGet, KeySet, EnvelopeGet};
    messages = InfoMessages{Info, Error, Warning};
    local = GenericLocal{CommandEvaluate, nullptr};
    // Up to 1024 entries, the closing 0 included, can be held without moving the array, so a
    // pointer taken from selectedItems stays good while commands change the selection.
    selection_.reserve(1024);
    // Makes selectedItems point to a lone 0, not null, before anything is selected.
    Select({});
}

FakeScene::~FakeScene() {
    // A scene made later may have become current, and it must not be cut off when this one goes.
    if (current == this) current = nullptr;
}

ItemId FakeScene::Add(unsigned kind, const std::string& name, ItemId parent) {
    // The second item of kind 1 gets 0x10000001.
    ItemId id = (static_cast<ItemId>(kind) << 28) | counts_[kind]++;
    Item& item = items_.emplace_back();
    item.id = id;
    item.name = name;
    item.parent = parent;
    // Scale is 1 without keys, while the other channels keep the default they were made with.
    for (int i = 6; i < 9; ++i) item.channels[i].defaultValue = 1.0;
    // The map and the group handles keep this address, so items_ must not move its elements as it
    // grows.
    byId_[id] = &item;
    return id;
}

Item* FakeScene::Find(ItemId id) {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

// The id must be known, as the null from Find is not caught.
Item& FakeScene::operator[](ItemId id) { return *Find(id); }

// Prepares a scene without logging. It follows the same rule as CreateKey: replace within the
// tolerance, otherwise insert in time order.
void FakeScene::AddKey(ItemId id, int channel, double time, double value) {
    std::vector<Key>& keys = (*this)[id].channels[channel].keys;
    for (Key& key : keys)
        if (std::fabs(key.time - time) <= KeyTolerance) {
            key.value = value;
            return;
        }
    keys.insert(std::lower_bound(keys.begin(), keys.end(), time, [](const Key& k, double t) { return k.time < t; }),
                Key{time, value});
}

void FakeScene::Set(ItemId id, int firstChannel, const Vec3& v) {
    for (int i = 0; i < 3; ++i) AddKey(id, firstChannel + i, interface.currentTime, v[i]);
}

// Reads past the service functions, so a check leaves the query counters as they were. The id must
// exist.
double FakeScene::Value(ItemId id, int channel, double time) const {
    auto it = byId_.find(id);
    return Evaluate(it->second->channels[channel], time);
}

void FakeScene::Select(const std::vector<ItemId>& items) {
    selection_ = items;
    // Readers of selectedItems stop at the 0. The pointer is taken only after it is added, since
    // adding may move the array.
    selection_.push_back(0);
    interface.selectedItems = selection_.data();
}

std::vector<ItemId> FakeScene::Selection() const { return {selection_.begin(), selection_.end() - 1}; }

GlobalLookup FakeScene::Lookup() const { return LookupService; }

int FakeScene::Run(int (*activate)(int, GlobalLookup, void*, void*)) {
    // Another scene may have been built since this one, so it has to be made current again before
    // the server runs.
    current = this;
    return activate(1, LookupService, &local, nullptr);
}

int FakeScene::Command(const char* text) {
    log.push_back(std::string("command ") + text);
    // The hook runs before the selection changes, so it still sees the old one.
    if (onCommand) onCommand(text);
    if (!liveSelection) return 1;
    std::string t = text;
    auto idAfter = [&](const char* prefix) -> ItemId {
        // Ids are read as hexadecimal: "SelectItem 10000001" selects 0x10000001.
        return static_cast<ItemId>(std::strtoull(t.c_str() + std::strlen(prefix), nullptr, 16));
    };
    if (t.rfind("SelectItem ", 0) == 0) {
        selection_.assign({idAfter("SelectItem "), 0});
    } else if (t.rfind("AddToSelection ", 0) == 0) {
        ItemId id = idAfter("AddToSelection ");
        // The closing 0 is taken off while the id is looked for and added, then put back; an id
        // already selected is not added twice.
        selection_.pop_back();
        if (std::find(selection_.begin(), selection_.end(), id) == selection_.end()) selection_.push_back(id);
        selection_.push_back(0);
    }
    interface.selectedItems = selection_.data();
    return 1;
}

std::string FakeScene::LogKey(const Channel* channel, double time, double value, const char* how) {
    for (Item& item : items_) {
        // The owner is found by address, by testing whether the channel lies within this item's
        // nine. A line then reads like "key box position.x 1 7 changed".
        if (channel < item.channels || channel >= item.channels + 9) continue;
        return "key " + item.name + " " + ChannelNames[channel - item.channels] + " " + Number(time) + " " +
               Number(value) + " " + how;
    }
    return "key ? " + Number(time) + " " + Number(value) + " " + how;
}

}  // namespace fake
