#include "qxhost/scene/Selection.h"

#include <algorithm>
#include <bit>

namespace qxhost {

std::size_t Selection::SlotOf(SceneItemId id) const {
    const std::size_t mask = slots_.size() - 1;
    // Identifiers of one kind differ in their low bits only: spread them.
    std::size_t slot = static_cast<std::size_t>((std::uint64_t{id} * 0x9E3779B97F4A7C15u) >> 32) & mask;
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
    order_.push_back(id);
    return true;
}

void Selection::Clear() {
    // The table holds order_ as if inserted in order, so removing in the
    // reverse order finds every item where it was put: its probe only
    // passed over items put there before it.
    if (!slots_.empty())
        for (auto id = order_.rbegin(); id != order_.rend(); ++id) slots_[SlotOf(*id)] = 0;
    order_.clear();
}

void Selection::Rebuild() {
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(16, order_.size() * 2));
    slots_.assign(size, 0);
    for (SceneItemId id : order_) slots_[SlotOf(id)] = id;
}

}  // namespace qxhost
