#include "qxhost/state/Handles.h"

#include <algorithm>
#include <limits>

namespace qxhost {

void HandleTable::Clear() {
    items_.clear();
    channels_.clear();
    for (std::vector<std::uint32_t>& byNumber : byNumber_) byNumber.clear();
    keyPairs_.clear();
    lastKeyPair_.clear();
    keyPairPlaces_.clear();
}

void* HandleTable::TableKeyHandle(std::uint32_t channelRecord, std::uint32_t id) {
    if (channelRecord < lastKeyPair_.size()) {
        const std::uint32_t last = lastKeyPair_[channelRecord];
        if (last != 0 && keyPairs_[last].id == id) return EncodeKeyPair(last);
    } else {
        lastKeyPair_.resize(channels_.size(), 0);
    }
    const std::uint64_t both = (std::uint64_t{channelRecord} << 32) | id;
    std::uint32_t place;
    if (auto found = keyPairPlaces_.find(both); found != keyPairPlaces_.end()) {
        place = found->second;
    } else {
        // Each pair takes one place for the table's life: past what the
        // handle can index, no handle.
        constexpr std::uint64_t places = std::min<std::uint64_t>(std::numeric_limits<std::uint32_t>::max(),
                                                                 std::numeric_limits<std::uintptr_t>::max() >> KindBits);
        if (keyPairs_.empty()) keyPairs_.push_back(KeyPair{0, 0});
        if (keyPairs_.size() >= places) return nullptr;
        place = static_cast<std::uint32_t>(keyPairs_.size());
        keyPairs_.push_back(KeyPair{channelRecord, id});
        keyPairPlaces_.emplace(both, place);
    }
    lastKeyPair_[channelRecord] = place;
    return EncodeKeyPair(place);
}

bool HandleTable::Alive(const Scene& scene, ItemRecord& record) {
    if (!record.item) return false;
    if (record.generation == scene.Generation()) return true;
    if (scene.FindItem(record.id) != record.item) {
        record.item = nullptr;
        return false;
    }
    record.generation = scene.Generation();
    return true;
}

bool HandleTable::Alive(const Scene& scene, ChannelRecord& record) {
    ItemRecord& owner = items_[record.itemRecord];
    if (owner.item != record.item || !Alive(scene, owner)) return false;
    record.generation = owner.generation;
    return true;
}

std::uint32_t HandleTable::RecordOf(const Scene& scene, Item& item) {
    std::uint32_t slot = item.serviceSlot;
    if (slot == 0 || slot >= items_.size() || items_[slot].item != &item || items_[slot].id != item.Id()) {
        if (items_.empty()) items_.push_back(ItemRecord{});
        slot = static_cast<std::uint32_t>(items_.size());
        items_.push_back(ItemRecord{&item, item.Id(), 0, 0, scene.Generation()});
        item.serviceSlot = slot;
    } else {
        items_[slot].generation = scene.Generation();
    }
    return slot;
}

Item* HandleTable::FindItemInScene(Scene& scene, ItemId id) {
    Item* item = id <= 0xFFFFFFFFu ? scene.FindItem(static_cast<SceneItemId>(id)) : nullptr;
    if (!item) return nullptr;
    const std::uint32_t record = RecordOf(scene, *item);
    const ItemId kind = id >> 28;
    const ItemId number = id & 0x0FFFFFFF;
    // Numbers are dense as the host and the files give them out; a stray
    // high one is left to the scene's look-up rather than grow the table.
    if (kind >= 1 && kind <= 3 && number <= 2 * scene.ItemCount() + 4096) {
        std::vector<std::uint32_t>& byNumber = byNumber_[kind - 1];
        if (number >= byNumber.size()) byNumber.resize(static_cast<std::size_t>(number) + 1 + byNumber.size() / 2, 0);
        byNumber[number] = record;
    }
    return item;
}

void* HandleTable::GroupHandle(const Scene& scene, Item& item) { return Encode(RecordOf(scene, item), HandleKind::Group); }

void* HandleTable::MakeChannelRecords(std::uint32_t record, std::size_t index, HandleKind kind) {
    ItemRecord& owner = items_[record];
    const std::size_t count = owner.item->ChannelCount();
    if (index >= count) return nullptr;
    // The first channel handle of the item, or its group has grown: records
    // for every channel it has now. Older records stay valid.
    // The room first: an allocation that fails leaves the table as it was.
    // Grown geometrically: a reserve of the exact size would copy the whole
    // table for every item met.
    const std::size_t needed = channels_.size() + count + 1;
    if (needed > channels_.capacity()) channels_.reserve(needed > 2 * channels_.capacity() ? needed : 2 * channels_.capacity());
    if (channels_.empty()) channels_.push_back(ChannelRecord{});
    const auto first = static_cast<std::uint32_t>(channels_.size());
    for (std::size_t i = 0; i < count; ++i)
        channels_.push_back(ChannelRecord{owner.item->ChannelAt(i), owner.item, record, static_cast<std::uint32_t>(i),
                                          owner.generation});
    owner.firstChannel = first;
    owner.channelCount = static_cast<std::uint32_t>(count);
    return Encode(first + index, kind);
}

}  // namespace qxhost
