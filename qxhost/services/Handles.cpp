/*
 * Hands out indexes into two tables, one of item records and one of channel records, each encoded
 * with its kind. An item remembers its record in serviceSlot, so asking for its group again gives
 * the same handle. While the scene's generation is unchanged a record is taken as alive by that
 * comparison; after a change FindItem is asked once, and the record is either brought up to date
 * or emptied.
 */
#include "qxhost/services/Handles.h"

namespace qxhost {

void HandleTable::Clear() {
    items_.clear();
    channels_.clear();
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

void* HandleTable::GroupHandle(const Scene& scene, Item& item) {
    std::uint32_t slot = item.serviceSlot;
    // The slot stored in the item is only a hint: after Clear it can lie past the table or name
    // another item's record, so both pointer and id must match.
    if (slot == 0 || slot >= items_.size() || items_[slot].item != &item || items_[slot].id != item.Id()) {
        if (items_.empty()) items_.push_back(ItemRecord{});
        slot = static_cast<std::uint32_t>(items_.size());
        items_.push_back(ItemRecord{&item, item.Id(), 0, 0, scene.Generation()});
        item.serviceSlot = slot;
    } else {
        items_[slot].generation = scene.Generation();
    }
    return Encode(slot, HandleKind::Group);
}

void* HandleTable::MakeChannelRecords(std::uint32_t record, std::size_t index, HandleKind kind) {
    ItemRecord& owner = items_[record];
    const std::size_t count = owner.item->ChannelCount();
    if (index >= count) return nullptr;
    // The first channel handle of the item, or its group has grown: records
    // for every channel it has now. Older records stay valid.
    if (channels_.empty()) channels_.push_back(ChannelRecord{});
    owner.firstChannel = static_cast<std::uint32_t>(channels_.size());
    owner.channelCount = static_cast<std::uint32_t>(count);
    for (std::size_t i = 0; i < count; ++i)
        channels_.push_back(ChannelRecord{owner.item->ChannelAt(i), owner.item, record, static_cast<std::uint32_t>(i),
                                          owner.generation});
    return Encode(owner.firstChannel + index, kind);
}

}  // namespace qxhost
