#include "qxhost/scene/Selection.h"

#include <algorithm>
#include <bit>

namespace qxhost {

std::size_t Selection::HomeOf(SceneItemId id) const {
    // Identifiers of one kind differ in their low bits only: spread them.
    return static_cast<std::size_t>((std::uint64_t{id} * 0x9E3779B97F4A7C15u) >> 32) & (slots_.size() - 1);
}

std::size_t Selection::SlotOf(SceneItemId id) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = HomeOf(id);
    while (slots_[slot] != 0 && slots_[slot] != id) slot = (slot + 1) & mask;
    return slot;
}

bool Selection::Contains(SceneItemId id) const { return id != 0 && !slots_.empty() && slots_[SlotOf(id)] == id; }

bool Selection::Add(SceneItemId id) {
    if (id == 0) return false;
    if ((order_.size() + 1) * 2 > slots_.size()) {
        if (Contains(id)) return false;
        order_.push_back(id);
        Rebuild();
        return true;
    }
    const std::size_t slot = SlotOf(id);
    if (slots_[slot] == id) return false;
    slots_[slot] = id;
    places_[slot] = static_cast<std::uint32_t>(order_.size());
    order_.push_back(id);
    return true;
}

bool Selection::Remove(SceneItemId id) {
    if (!Contains(id)) return false;
    std::size_t hole = SlotOf(id);
    order_[places_[hole]] = 0;
    ++holes_;
    // Linear probing: close the hole by moving back each later entry of the
    // run whose probe passes over it, so that every entry stays reachable.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t next = (hole + 1) & mask; slots_[next] != 0; next = (next + 1) & mask) {
        const std::size_t home = HomeOf(slots_[next]);
        if (((hole - home) & mask) < ((next - home) & mask)) {
            slots_[hole] = slots_[next];
            places_[hole] = places_[next];
            hole = next;
        }
    }
    slots_[hole] = 0;
    if (holes_ * 2 > order_.size()) {
        std::erase(order_, SceneItemId{0});
        holes_ = 0;
        Rebuild();
    }
    return true;
}

void Selection::Clear() {
    // Each item is in the table at or after its home; the slots emptied
    // before it are passed over, not taken for its end.
    const std::size_t mask = slots_.size() - 1;
    for (SceneItemId id : order_) {
        if (id == 0) continue;
        std::size_t slot = HomeOf(id);
        while (slots_[slot] != id) slot = (slot + 1) & mask;
        slots_[slot] = 0;
    }
    order_.clear();
    holes_ = 0;
}

void Selection::Rebuild() {
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(16, order_.size() * 2));
    slots_.assign(size, 0);
    places_.assign(size, 0);
    for (std::size_t place = 0; place < order_.size(); ++place) {
        if (order_[place] == 0) continue;
        const std::size_t slot = SlotOf(order_[place]);
        slots_[slot] = order_[place];
        places_[slot] = static_cast<std::uint32_t>(place);
    }
}

}  // namespace qxhost
