#include "qxhost/services/Handles.h"

#include "qxhost/scene/Scene.h"

namespace qxhost {

namespace {

static_assert(sizeof(std::uintptr_t) >= 8, "handles carry a record index, a channel index and a kind");

// Handle bits: 0-1 the kind, 2-25 the channel, 26 and up the record.
constexpr unsigned KindBits = 2;
constexpr unsigned ChannelBits = 24;
constexpr std::uintptr_t ChannelLimit = std::uintptr_t{1} << ChannelBits;

}  // namespace

void* HandleTable::Make(const Scene& scene, Item& item, HandleKind kind, std::size_t channel) {
    if (channel >= ChannelLimit) return nullptr;
    std::uint32_t slot = item.serviceSlot;
    if (slot == 0 || slot >= records_.size() || records_[slot].item != &item || records_[slot].id != item.Id()) {
        if (records_.empty()) records_.push_back(Record{nullptr, 0, 0});
        slot = static_cast<std::uint32_t>(records_.size());
        records_.push_back(Record{&item, item.Id(), scene.Generation()});
        item.serviceSlot = slot;
    } else {
        records_[slot].generation = scene.Generation();
    }
    const std::uintptr_t value = (std::uintptr_t{slot} << (KindBits + ChannelBits)) |
                                 (static_cast<std::uintptr_t>(channel) << KindBits) | static_cast<unsigned>(kind);
    return reinterpret_cast<void*>(value);
}

HandleTarget HandleTable::Find(const Scene& scene, const void* handle, HandleKind kind) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if ((value & ((1u << KindBits) - 1)) != static_cast<unsigned>(kind)) return {};
    const std::uintptr_t slot = value >> (KindBits + ChannelBits);
    if (slot == 0 || slot >= records_.size()) return {};
    Record& record = records_[slot];
    if (!record.item) return {};
    if (record.generation != scene.Generation()) {
        if (scene.FindItem(record.id) != record.item) {
            record.item = nullptr;
            return {};
        }
        record.generation = scene.Generation();
    }
    const std::size_t channel = (value >> KindBits) & (ChannelLimit - 1);
    if (kind != HandleKind::Group && channel >= record.item->ChannelCount()) return {};
    return {record.item, channel};
}

}  // namespace qxhost
