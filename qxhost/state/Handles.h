// The opaque handles the host hands the module for channel groups,
// channels and envelopes. A handle is no pointer but the index of a record
// in the host's table with the kind of handle in its low bits, so that a
// call resolves it with one index, a range check and a comparison, without
// hashing, and a value the host never gave out is refused without being
// followed. A channel's record holds the channel itself (a channel stays
// at one address for its item's life, qxhost/scene/Channel.h), so its
// channel and envelope handles reach it without passing through the item.
//
// A key handle names its envelope's channel record and the key's id in
// that envelope (qxhost/scene/Envelope.h), so that it survives the key
// moving in the envelope's array, and a key that is gone, or one of
// another envelope, is refused without following anything. Its low bits
// are 0, so it is never taken for a handle of another kind. In 64 bits
// the handle holds both numbers; where pointers are 32 bits wide (the
// playground's WebAssembly) they do not fit, and the handle is the index
// of a (record, id) pair in a table of the pairs handed out, each given
// once.
//
// Item identifiers of objects, lights and cameras resolve the same way,
// through a table by item number that leads to the item's record.
//
// Every record remembers the scene generation at which its item was last
// known to be alive. After a deletion (a new generation) the item is
// looked up once by its identifier, which is never given out again: a
// deleted item's handles are refused from then on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "module/host/HostCommon.h"
#include "qxhost/scene/Item.h"
#include "qxhost/scene/Scene.h"

namespace qxhost {

enum class HandleKind : unsigned { Group = 1, Channel = 2, Envelope = 3 };

// What a handle names. Null item: nothing. For a group handle channel is
// null and index 0.
struct HandleTarget {
    Item* item = nullptr;
    Channel* channel = nullptr;
    std::uint32_t index = 0;   // the channel's place in its group
    std::uint32_t record = 0;  // the item's record, for ChannelHandle
    std::uint32_t channelRecord = 0;  // the channel's record, for KeyHandle

    explicit operator bool() const { return item != nullptr; }
};

// How key handles hold their key: both numbers in the handle, or the
// handle an index into the table of pairs.
enum class KeyHandleLayout { Packed, Table };

class HandleTable {
public:
    // The layout that fits this build's pointers.
    static constexpr KeyHandleLayout NativeLayout =
        sizeof(std::uintptr_t) >= 8 ? KeyHandleLayout::Packed : KeyHandleLayout::Table;

    // Packed needs 64-bit pointers; narrower ones always take the table.
    explicit HandleTable(KeyHandleLayout layout = NativeLayout)
        : packedKeys_(layout == KeyHandleLayout::Packed && sizeof(std::uintptr_t) >= 8) {}

    // The item `id` names in `scene`, or null. Objects, lights and cameras
    // seen before resolve by their number, without hashing; bones and
    // first sightings go through the scene's look-up.
    Item* FindItem(Scene& scene, ItemId id) {
        const ItemId kind = id >> 28;
        if (kind >= 1 && kind <= 3) {
            const std::vector<std::uint32_t>& byNumber = byNumber_[kind - 1];
            const ItemId number = id & 0x0FFFFFFF;
            if (number < byNumber.size()) {
                ItemRecord& record = items_[byNumber[number]];
                if (record.item && record.id == id && (record.generation == scene.Generation() || Alive(scene, record)))
                    return record.item;
            }
        }
        return FindItemInScene(scene, id);
    }

    // The group handle of `item`, alive in `scene`. The same item always
    // gives the same handle.
    void* GroupHandle(const Scene& scene, Item& item);

    // The handle of kind `kind` (Channel or Envelope) of the index-th
    // channel of the item of `record` (a HandleTarget's), or null past the
    // end of its group. A channel gives the same handle while its group
    // does not grow.
    void* ChannelHandle(std::uint32_t record, std::size_t index, HandleKind kind) {
        const ItemRecord& owner = items_[record];
        if (index < owner.channelCount) return Encode(owner.firstChannel + index, kind);
        return MakeChannelRecords(record, index, kind);
    }

    // What `handle` names when it is one of this table's of kind `kind`
    // and its item is alive in `scene`; else a null target. Inline: it is
    // the whole cost of most service calls. Without `settle`, also null
    // for a record not seen since the last deletion, which Find with it
    // then settles: for a quick path that makes no call.
    HandleTarget Find(const Scene& scene, const void* handle, HandleKind kind, bool settle = true) {
        const auto value = reinterpret_cast<std::uintptr_t>(handle);
        if ((value & KindMask) != static_cast<unsigned>(kind)) return {};
        const std::uintptr_t slot = value >> KindBits;
        const std::uint64_t generation = scene.Generation();
        if (kind == HandleKind::Group) {
            if (slot == 0 || slot >= items_.size()) return {};
            ItemRecord& item = items_[slot];
            if (item.generation != generation && (!settle || !Alive(scene, item))) return {};
            return {item.item, nullptr, 0, static_cast<std::uint32_t>(slot)};
        }
        if (slot == 0 || slot >= channels_.size()) return {};
        ChannelRecord& channel = channels_[slot];
        if (channel.generation != generation && (!settle || !Alive(scene, channel))) return {};
        return {channel.item, channel.channel, channel.index, channel.itemRecord, static_cast<std::uint32_t>(slot)};
    }

    // The handle of the index-th key of the envelope of `target` (found
    // by Find), or null past its last key.
    void* KeyHandle(const HandleTarget& target, std::size_t index) {
        const std::uint32_t id = target.channel->envelope.KeyIdAt(index);
        if (id == 0) return nullptr;
        if (!packedKeys_) return TableKeyHandle(target.channelRecord, id);
        if (target.channelRecord >= (std::uintptr_t{1} << (KeyIdShift - KindBits))) return nullptr;
        const std::uint64_t bits = (std::uint64_t{id} << KeyIdShift) | (std::uint64_t{target.channelRecord} << KindBits);
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(bits));
    }

    // The index of the key `key` names in the envelope of `target`, or -1
    // when it is no key handle of that envelope or its key is gone.
    [[gnu::always_inline]] std::ptrdiff_t KeyIndex(const HandleTarget& target, const void* key) const {
        const auto value = reinterpret_cast<std::uintptr_t>(key);
        if ((value & KindMask) != 0) return -1;
        std::uintptr_t slot;
        std::uint32_t id;
        if (packedKeys_) {
            const std::uint64_t bits = value;
            slot = static_cast<std::uintptr_t>((bits & ((std::uint64_t{1} << KeyIdShift) - 1)) >> KindBits);
            id = static_cast<std::uint32_t>(bits >> KeyIdShift);
        } else {
            const std::uintptr_t pair = value >> KindBits;
            if (pair == 0 || pair >= keyPairs_.size()) return -1;
            slot = keyPairs_[pair].channelRecord;
            id = keyPairs_[pair].id;
        }
        // A key of the record just resolved needs no second look at it.
        if (slot != target.channelRecord &&
            (slot == 0 || slot >= channels_.size() || channels_[slot].channel != target.channel))
            return -1;
        return target.channel->envelope.IndexOfKeyId(id);
    }

    // Forgets every handle (a new scene).
    void Clear();

private:
    static constexpr unsigned KindBits = 2;
    // A packed key handle holds the key's id above its channel record, 32
    // bits each (ids are 32 bits).
    static constexpr unsigned KeyIdShift = 32;
    static constexpr std::uintptr_t KindMask = (1u << KindBits) - 1;

    struct ItemRecord {
        Item* item;  // null once the item is known to be gone
        SceneItemId id;
        std::uint32_t firstChannel;  // records of its channels, made at the first channel handle
        std::uint32_t channelCount;
        std::uint64_t generation;
    };
    struct ChannelRecord {
        Channel* channel;
        Item* item;
        std::uint32_t itemRecord;
        std::uint32_t index;
        std::uint64_t generation;
    };

    struct KeyPair {
        std::uint32_t channelRecord;
        std::uint32_t id;
    };
    // The table layout's handle of the key `id` of the channel of
    // `channelRecord`: the same pair always gives the same handle.
    void* TableKeyHandle(std::uint32_t channelRecord, std::uint32_t id);

    static void* EncodeKeyPair(std::uint32_t place) {
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(place) << KindBits);
    }
    static void* Encode(std::size_t record, HandleKind kind) {
        return reinterpret_cast<void*>((static_cast<std::uintptr_t>(record) << KindBits) |
                                       static_cast<unsigned>(kind));
    }
    void* MakeChannelRecords(std::uint32_t record, std::size_t index, HandleKind kind);
    // The record of `item`, alive in `scene`: made, or refreshed.
    std::uint32_t RecordOf(const Scene& scene, Item& item);
    Item* FindItemInScene(Scene& scene, ItemId id);

    // After a change of generation: false when the record's item is gone,
    // else the record takes the scene's generation.
    bool Alive(const Scene& scene, ItemRecord& record);
    bool Alive(const Scene& scene, ChannelRecord& record);

    // Index 0 of each is never used, so that no handle is null; the item
    // record 0 names no item.
    std::vector<ItemRecord> items_;
    std::vector<ChannelRecord> channels_;
    // Item records by item number, for objects, lights and cameras (0:
    // none yet).
    std::vector<std::uint32_t> byNumber_[3];

    bool packedKeys_;
    // The table layout's pairs (index 0 unused), the pair last handed out
    // for each channel record (what a tool asks for again at every step),
    // and every pair's place.
    std::vector<KeyPair> keyPairs_;
    std::vector<std::uint32_t> lastKeyPair_;
    std::unordered_map<std::uint64_t, std::uint32_t> keyPairPlaces_;
};

}  // namespace qxhost
