// A tiny in-memory scene behind the host records the module's scene and
// command code reads: Item Info 5, Channel Info, Animation Envelopes,
// Interface Info, messages, the global lookup and a generic local. Channels
// hold step keys (the value of the last key at or before a time); the
// parameter query answers from them unless a motion override is set. What
// the module shows, issues and keys goes to `log`, one line each.
//
// One scene is current at a time (the records are plain C callbacks).
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "math/Math.h"
#include "module/host/AnimationEnvelopes.h"
#include "module/host/ChannelInfo.h"
#include "module/host/GenericLocal.h"
#include "module/host/InfoMessages.h"
#include "module/host/InterfaceInfo.h"
#include "module/host/ItemInfo.h"

namespace fake {

struct Key {
    double time;
    double value;
};

struct Channel {
    std::vector<Key> keys;  // sorted by time
    double defaultValue = 0.0;
};

struct Handler {
    std::string name;
    bool disabled;
};

struct Item {
    ItemId id = 0;
    std::string name;
    ItemId parent = 0;
    ItemId target = 0;
    Channel channels[9];
    int channelCount = 9;  // fewer: a short channel group
    Vec3 pivot{0, 0, 0};
    Hpb pivotRotation{0, 0, 0};
    // Pivot values the host reports at times other than 0 (unset: the same).
    std::optional<Vec3> pivotLater;
    std::optional<Hpb> pivotRotationLater;
    unsigned locks[13] = {};  // by parameter code
    std::vector<Handler> handlers;
    int controllers[13][3] = {};  // by parameter code
    int rotationDriver = 0;       // slot-30 answer
    int vectorDriver[13] = {};    // slot-31 answers by code
    std::optional<Vec3> motion[13];  // host-reported value overriding the channels, by code
    unsigned flags = ItemFlagActive;
};

// Names of the nine channels as the log writes them.
extern const char* const ChannelNames[9];

class FakeScene {
  public:
    FakeScene();
    ~FakeScene();
    FakeScene(const FakeScene&) = delete;
    FakeScene& operator=(const FakeScene&) = delete;

    // Adds an item of `kind` (ItemKind*) with the next identifier of that
    // kind; default channel values 0, scale 1.
    ItemId Add(unsigned kind, const std::string& name, ItemId parent = 0);
    Item& operator[](ItemId id);
    // Keys channels first..first+2 of the item at the current time.
    void Set(ItemId id, int firstChannel, const Vec3& v);
    void SetRotation(ItemId id, const Hpb& a) { Set(id, 3, Vec3{a.heading, a.pitch, a.bank}); }
    void AddKey(ItemId id, int channel, double time, double value);
    // The channel's value at a time, as the host evaluates it.
    double Value(ItemId id, int channel, double time) const;
    double Value(ItemId id, int channel) const { return Value(id, channel, interface.currentTime); }
    const std::vector<Key>& Keys(ItemId id, int channel) { return (*this)[id].channels[channel].keys; }

    // The selection the Interface Info reports.
    void Select(const std::vector<ItemId>& items);
    std::vector<ItemId> Selection() const;

    // The records, ready to hand to the module.
    GlobalLookup Lookup() const;
    const ItemInfo3* ItemInfo() const { return &itemInfo.base.base; }
    const ChannelInfo* Channels() const { return &channelInfo; }
    const AnimationEnvelopes* Envelopes() const { return &envelopes; }
    const InfoMessages* Messages() const { return &messages; }
    const GenericLocal* Local() const { return &local; }
    GenericLocal* MutableLocal() { return &local; }

    // Runs a command activation with the scene's lookup and local.
    int Run(int (*activate)(int, GlobalLookup, void*, void*));

    // Host settings.
    unsigned build = 4095;
    std::set<std::string> missing;  // service names the lookup refuses
    // Carry out "SelectItem" / "AddToSelection" on the list the Interface
    // Info points to, as a host whose list is live rather than a snapshot.
    bool liveSelection = false;
    // Called with each command the module issues, after it is logged: a
    // host that changes its state on a command.
    std::function<void(const std::string&)> onCommand;
    InterfaceInfo interface{};

    // What happened, in order: "info TEXT | SECOND", "error TEXT",
    // "warning TEXT", "command TEXT", "key NAME CHANNEL TIME VALUE
    // created|changed".
    std::vector<std::string> log;
    std::vector<std::string> lookups;
    int paramQueries = 0;
    int channelValueQueries = 0;
    int itemInfoCalls = 0;   // every Item Info call

    // For the C callbacks.
    static FakeScene* current;
    Item* Find(ItemId id);
    int Command(const char* text);
    std::string LogKey(const Channel* channel, double time, double value, const char* how);

  private:
    std::deque<Item> items_;
    std::unordered_map<ItemId, Item*> byId_;
    unsigned counts_[5] = {};
    std::vector<ItemId> selection_;
    ItemInfo5 itemInfo{};
    ChannelInfo channelInfo{};
    AnimationEnvelopes envelopes{};
    InfoMessages messages{};
    GenericLocal local{};
};

// The channel's value at `time`: the last key at or before it, else the
// first key, else the default.
double Evaluate(const Channel& channel, double time);

// The key at `time` within the host's tolerance, or null.
const Key* KeyAt(const std::vector<Key>& keys, double time);

}  // namespace fake
